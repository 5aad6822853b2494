// A file on its way to its name: written under a temporary name in the same directory and given
// its name only when complete, with the mode the umask gives a new file. A failed or interrupted
// write leaves no partial file behind and whatever held the name before untouched.
//
// Two ways to take the name: `replace` puts the whole file in place of what is there (symbolic
// links followed, so a link keeps pointing at the new file; a target that exists and is not a
// regular file, such as a device or a pipe, is written into directly, as renaming would replace
// it instead); `keep` never takes a name already in use, whatever it names.
#pragma once

#include <cstdio>
#include <string>

enum class Existing { replace, keep };

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the temporary file for `path`; false with the reason in errno.
    bool open(const std::string& path, Existing existing);

    // Where the bytes go; null unless open.
    std::FILE* stream() const { return stream_; }

    // Another name for the file, in the same directory, before commit (for `keep`, after a
    // commit that found its name taken).
    void rename(const std::string& path) { target_ = path; }

    // Writes out the stream and gives the file its name. False with the reason in errno: a
    // failed write discards the file; with `keep`, a name in use (EEXIST) leaves the file
    // waiting for another name and commit, or for discard.
    bool commit();

    // Removes the temporary file, if any. Done by the destructor too.
    void discard();

  private:
    bool place();

    Existing existing_ = Existing::replace;
    std::string target_;     // the file's name, symbolic links followed for `replace`
    std::string temporary_;  // empty when writing into the target directly
    std::FILE* stream_ = nullptr;
};
