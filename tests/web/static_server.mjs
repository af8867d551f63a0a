// A static file server on 127.0.0.1 for the browser tests and measurements: the files under
// `root` as a plain host serves them, nothing outside it.
//   const {origin, server} = await serveFolder(root);  ...  server.close();
// A first path segment asks for a host's ways, the rest is the file's path:
//   /csp/...   with the Content-Security-Policy the page must play under (cspPolicy)
//   /cors/...  readable from other origins (Access-Control-Allow-Origin: *), as another site's
//   /slow/...  sent in pieces of 16 KB every 20 ms, as over a slow line
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.png': 'image/png', '.css': 'text/css'};
export const cspPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

function send(response, data, slow) {
  if (!slow) {
    response.end(data);
    return;
  }
  let at = 0;
  const next = () => {
    response.write(data.subarray(at, at + 16384));
    at += 16384;
    if (at < data.length) setTimeout(next, 20);
    else response.end();
  };
  next();
}

export async function serveFolder(folder) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const ways = new Set();
    for (let m; (m = name.match(/^\/(csp|cors|slow)(\/.*)$/));) {
      ways.add(m[1]);
      name = m[2];
    }
    const file = path.join(root, name);
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const headers = {'content-type': types[path.extname(file)] || 'application/octet-stream',
                       'content-length': data.length};
      if (ways.has('csp')) headers['content-security-policy'] = cspPolicy;
      if (ways.has('cors')) headers['access-control-allow-origin'] = '*';
      response.writeHead(200, headers);
      if (request.method === 'HEAD') response.end();
      else send(response, data, ways.has('slow'));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, origin: `http://127.0.0.1:${server.address().port}`};
}
