// A robot for the fuzz targets: the far end of a socket pair, answering each
// request with bytes of the input. connect() of this process is replaced
// while a peer is armed, so the library's own connect code hands the
// library one end of the pair instead of a TCP connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace fuzz {

class AiboPeer {
public:
    // replies[i] is written after the i-th request has arrived; a request ends
    // with a zero byte on the text channel (text) or is one byte (telemetry).
    AiboPeer(std::string* replies, int count, bool text);
    ~AiboPeer(); // closes its end and waits for the thread

    // The library's end, for a connection object that adopts it.
    int TakeClientEnd();
    // The next connect() in this process gets the library's end.
    void ArmConnect();

private:
    void Serve();

    std::string* m_replies;
    int m_count;
    bool m_text;
    int m_fds[2];
    std::thread m_thread;
};

// The next connect() to this port (21001 or 21002) gets fd.
void ArmConnectFor(int port, int fd);

} // namespace fuzz
