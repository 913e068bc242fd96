// The camera packet decode: TyxAibo::UpdateImage turns each packet into the
// colour image and the nine channel images. Input: the packet after its
// format word (zero-padded to 31696 bytes). A robot made of two threads
// answers the connection's greeting and value requests and sends the input
// for every image request.
#include "AiboPeer.h"
#include "FuzzCommon.h"
#include "TyxAibo.h"
#include "TyxException.h"
#include "TyxYuv10.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex g_lock;
std::string g_packet; // length word, format word and the input

bool SendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

void Telemetry(int fd)
{
    unsigned char code;
    while (read(fd, &code, 1) == 1) {
        if (code == 0x20) {
            SendAll(fd, std::string("AiboPet\0\x02\x33\0\0", 12));
        } else {
            std::lock_guard<std::mutex> hold(g_lock);
            SendAll(fd, g_packet);
        }
    }
}

void Text(int fd)
{
    std::string request;
    char c;
    while (read(fd, &c, 1) == 1) {
        if (c != 0) {
            request += c;
            continue;
        }
        if (request.rfind("PRINT:", 0) == 0) {
            const bool version = request.find(":AP_Version") != std::string::npos;
            SendAll(fd, request + std::string(1, '\0') + (version ? "300" : "0") + std::string(1, '\0'));
        }
        request.clear();
    }
}

TyxAibo& Robot()
{
    static TyxAibo* aibo = [] {
        int telemetry[2], text[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, telemetry) != 0 ||
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, text) != 0)
            std::abort();
        std::thread(Telemetry, telemetry[1]).detach();
        std::thread(Text, text[1]).detach();
        fuzz::ArmConnectFor(21001, telemetry[0]);
        fuzz::ArmConnectFor(21002, text[0]);
        auto* robot = new TyxAibo; // connected for the whole run
        if (!robot->Connect("127.0.0.1")) {
            std::fprintf(stderr, "fuzz: the robot of the fuzz target does not connect\n");
            std::abort();
        }
        return robot;
    }();
    return *aibo;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TyxAibo& aibo = Robot();
    std::string packet(TyxYuv10::kPacketBytes, '\0');
    const std::uint32_t format = TyxYuv10::kFormatWord;
    for (int i = 0; i < 4; ++i)
        packet[i] = static_cast<char>(format >> (8 * i));
    std::memcpy(&packet[4], data, size < packet.size() - 4 ? size : packet.size() - 4);
    const std::uint32_t length = TyxYuv10::kPacketBytes;
    std::string word(4, '\0');
    for (int i = 0; i < 4; ++i)
        word[i] = static_cast<char>(length >> (8 * i));
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_packet = word + packet;
    }
    try {
        aibo.UpdateImage();
    } catch (TyxException&) {
    }
    return 0;
}
