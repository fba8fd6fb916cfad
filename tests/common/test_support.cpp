#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace vaq2test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vaq2test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string DataRoot() { return std::string(VAQ2_BINARY_DIR) + "/data"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

ScopedCwd::ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

}  // namespace vaq2test

namespace vaq2test {

namespace {

// Binds a UDP socket to 127.0.0.1:port; -1 when the port is taken.
int BindLoopback(int32_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

}  // namespace

// Ports come from below the kernel's usual ephemeral range (32768 and up), so
// sockets bound to port 0 elsewhere do not take them between the check and
// the server's bind; each test program starts at its own place in the range.
int32_t FreeLoopbackPort() {
    constexpr int32_t FIRST = 20000;
    constexpr int32_t COUNT = 12000 - SERVER_ASE_PORT_OFFSET;
    static uint32_t next = static_cast<uint32_t>(getpid()) * 2654435761u;
    for (int32_t attempt = 0; attempt < 200; ++attempt) {
        next = next * 1103515245u + 12345u;
        const int32_t port = FIRST + static_cast<int32_t>((next >> 8) % COUNT);
        const int game = BindLoopback(port);
        if (game < 0) continue;
        const int ase = BindLoopback(port + SERVER_ASE_PORT_OFFSET);
        close(game);
        if (ase < 0) continue;
        close(ase);
        return port;
    }
    return 0;
}

std::string PortOption(int32_t port) { return "Port" + std::to_string(port); }

}  // namespace vaq2test
