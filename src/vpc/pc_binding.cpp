// pc.h served by the virtual PC bound to the calling thread (vpc/pc_binding.h).
#include "vpc/pc_binding.h"

#include "pc/pc.h"
#include "vpc/machine.h"

namespace vpc {

thread_local Machine* PcBinding::bound_ = nullptr;

}  // namespace vpc

namespace pc {
namespace {
vpc::Machine& m() {
    return vpc::PcBinding::machine();
}
}  // namespace

uint8_t peekb(FarPtr p) {
    return m().peekb(p);
}
void pokeb(FarPtr p, uint8_t value) {
    m().pokeb(p, value);
}
uint16_t peekw(FarPtr p) {
    return m().peekw(p);
}
void pokew(FarPtr p, uint16_t value) {
    m().pokew(p, value);
}
void copyBytes(FarPtr dst, FarPtr src, uint16_t count) {
    m().copyBytes(dst, src, count);
}
void copyWords(FarPtr dst, FarPtr src, uint16_t words) {
    m().copyWords(dst, src, words);
}
void fillBytes(FarPtr dst, uint8_t value, uint16_t count) {
    m().fillBytes(dst, value, count);
}
void fillWords(FarPtr dst, uint16_t value, uint16_t words) {
    m().fillWords(dst, value, words);
}
uint16_t dataSegment() {
    return m().dataSegment();
}
void* programData() {
    return m().programData();
}

void portOut(uint16_t port, uint8_t value) {
    m().portOut(port, value);
}
uint8_t portIn(uint16_t port) {
    return m().portIn(port);
}
uint8_t pollPortWhile(uint16_t port, uint8_t mask, uint8_t expected) {
    return m().pollPortWhile(port, mask, expected);
}
void portOutBlock(uint16_t port, FarPtr src, uint16_t count) {
    m().portOutBlock(port, src, count);
}

void interruptsOff() {
    m().interruptsOff();
}
void interruptsOn() {
    m().interruptsOn();
}
FarProc handlerAddress(InterruptHandler handler) {
    return m().handlerAddress(handler);
}
FarProc dosGetVector(uint8_t vector) {
    return m().dosGetVector(vector);
}
void dosSetVector(uint8_t vector, FarProc proc) {
    m().dosSetVector(vector, proc);
}
void endOfInterrupt() {
    m().endOfInterrupt();
}

void biosSetVideoMode(uint8_t mode) {
    m().biosSetVideoMode(mode);
}
void biosSetCursor(uint8_t page, uint8_t row, uint8_t column) {
    m().biosSetCursor(page, row, column);
}
void biosSetDacBlock(uint16_t first, uint16_t count, FarPtr table) {
    m().biosSetDacBlock(first, count, table);
}
bool biosKeyWaiting() {
    return m().biosKeyWaiting();
}
uint16_t biosReadKey() {
    return m().biosReadKey();
}

DosTime dosGetTime() {
    return m().dosGetTime();
}
DosTime dosPollTimeUntilChanged(DosTime last) {
    return m().dosPollTimeUntilChanged(last);
}
int dosOpen(const char* name, uint8_t access) {
    return m().dosOpen(name, access);
}
uint32_t dosSeek(int handle, uint8_t method, int32_t distance) {
    return m().dosSeek(handle, method, distance);
}
uint16_t dosRead(int handle, FarPtr buffer, uint16_t count) {
    return m().dosRead(handle, buffer, count);
}
void dosClose(int handle) {
    m().dosClose(handle);
}
void dosTerminate(uint8_t returnCode) {
    m().dosTerminate(returnCode);
}

void busyLoop(uint32_t iterations) {
    m().busyLoop(iterations);
}
void spin() {
    m().spin();
}
bool pushKeepsOldSp() {
    return m().pushKeepsOldSp();
}
uint16_t callDriver(uint16_t function, uint16_t value, FarPtr pointer) {
    return m().callDriver(function, value, pointer);
}
void mark(const char* name, int32_t value) {
    m().mark(name, value);
}

}  // namespace pc
