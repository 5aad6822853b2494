// A command line for a program's main, built from words.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Arguments {
  public:
    // argv[0] is `program`; argv[argc] is null.
    Arguments(const char* program, std::vector<std::string> words) : words_(std::move(words)) {
        words_.insert(words_.begin(), program);
        for (std::string& w : words_)
            pointers_.push_back(w.data());
        pointers_.push_back(nullptr);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};
