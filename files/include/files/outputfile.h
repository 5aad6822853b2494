// A file on its way to its name: written where no reader can see it and given its name only
// when complete and on the disk, with the mode the umask gives a new file (or one chosen). A
// failed or interrupted write leaves no partial file behind and whatever held the name before
// untouched.
//
// The file is made unnamed in the target's directory (O_TMPFILE), so that even kill -9 part-way
// leaves nothing; a name is linked to it only once it is whole. Where the file system cannot make
// unnamed files it is made under a temporary name in the same directory from the start: the
// target's name followed by ".slova-tmp-" and six letters or digits (see removeleftovers), the
// target's name shortened where the whole would pass the file system's limit on a name. The
// bytes reach the disk (fsync) before the name does, so a reader after a crash sees the old file
// or the whole new one.
//
// Two ways to take the name: `replace` puts the whole file in place of what is there (symbolic
// links followed, so a link keeps pointing at the new file; a target that exists and is not a
// regular file, such as a device or a pipe, is written into directly, as renaming would replace
// it instead); `replace_regular` is `replace` for a file that must be a regular one, and
// refuses a target that is something else without opening it (so it never waits on a pipe's
// reader); `keep` never takes a name already in use, whatever it names.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

enum class Existing { replace, replace_regular, keep };

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the file for `path`, unnamed or under its temporary name; false with the reason in
    // errno (for `replace_regular`, EISDIR for a directory and not_regular_file for anything else
    // that is not a regular file). `mode` gives the file's permission bits; -1 for what the umask
    // gives a new file.
    bool open(const std::string& path, Existing existing, int mode = -1);

    // Where the bytes go; null unless open.
    std::FILE* stream() const { return stream_; }

    // Another name for the file, in the same directory, before commit (for `keep`, after a
    // commit that found its name taken).
    void rename(const std::string& path) { target_ = path; }

    // Writes out the stream, puts the bytes on the disk and gives the file its name. False with
    // the reason in errno: a failed write discards the file; with `keep`, a name in use (EEXIST)
    // leaves the file waiting for another name and commit, or for discard.
    bool commit();

    // Removes the file, if any: an unnamed one goes with its descriptor. Done by the destructor.
    void discard();

  private:
    bool place();
    bool linkname(const std::string& name);  // of the unnamed file

    Existing existing_ = Existing::replace;
    std::string target_;     // the file's name, symbolic links followed for `replace`
    std::string temporary_;  // its temporary name; empty when unnamed or written directly
    bool unnamed_ = false;   // made with O_TMPFILE: nameless until linked
    std::FILE* stream_ = nullptr;
};

// Copies the bytes of the open file `source`, from its start, into `path` written whole as
// above, with `mode` for its permission bits. Reads through `source` itself, so that nothing
// else about that file (a lock on it, say) is disturbed. The copy is a regular file: a `path`
// that names anything else is refused as by `replace_regular`. False with the reason in errno;
// then `path` is as it was.
bool copywhole(int source, const std::string& path, mode_t mode);

// Removes what a writer of `path` killed part-way left under its temporary name, where the file
// system could not make unnamed files: regular files of exactly the temporary names' form, and
// no other name, whatever it looks like. Only a caller that knows no other writer of `path` is at
// work may do this (one that holds a lock for it, say).
void removeleftovers(const std::string& path);

// Whether files are made unnamed where the file system can (true, the default). With false every
// file has its temporary name from the start, as where the file system cannot: the way to run
// that path on any file system.
void allowunnamedfiles(bool allowed);
