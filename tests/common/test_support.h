// Small helpers shared by the test programs.
#pragma once
#include <cstdint>
#include <string>

namespace vaq2test {

// A fresh, empty directory under the system temp area, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Path of a file inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The server's data root the build made from data/: scripts compiled to
// bytecode, other files copied.
std::string DataRoot();

// Reads a whole file; an empty string when it cannot be opened.
std::string ReadFile(const std::string& path);
// Writes a whole file, creating or truncating it.
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// A server also opens the ASE port, this far above its game port.
constexpr int32_t SERVER_ASE_PORT_OFFSET = 123;
// A UDP port on 127.0.0.1 that was free a moment ago together with the port
// SERVER_ASE_PORT_OFFSET above it (both bound, then closed), and the options
// that make a server bind it on loopback. Another process may still take it
// before the server binds it: process tests retry with a new port then.
int32_t FreeLoopbackPort();
std::string PortOption(int32_t port);
constexpr char LOOPBACK_BIND_OPTION[] = "Bind127.0.0.1";

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string old_;
};

}  // namespace vaq2test
