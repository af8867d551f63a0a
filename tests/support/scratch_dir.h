// A test fixture with a temporary folder of its own for the files a test writes, removed after
// the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"

class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "dialtone_" + std::string(test->test_suite_name()) + "_" + test->name();
        for (char& c : name) c = c == '/' ? '_' : c;  // a parameterised test's name has slashes
        folder_ = std::make_unique<fixtures::TempDir>(name);
        dir_ = folder_->path();
    }
    void TearDown() override { folder_.reset(); }

    // Writes `bytes` (any contiguous range of bytes) to `name` in the folder.
    template <typename Bytes>
    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        return folder_->write(name, bytes);
    }

    std::filesystem::path dir_;

  private:
    std::unique_ptr<fixtures::TempDir> folder_;
};
