// The robot link over loopback against the stand-in: camera packets fetched
// per second, the round trip of one value request, and beside it the same
// request and answer done bare on one such socket (send, wait, receive until
// the two zero bytes), the floor the library's reading is measured against.
#include "../tools/aibo_sim/StandInProcess.h"
#include "StandInProgram.h"

#include "TyxAiboRCode.h"
#include "TyxAiboTelemetry.h"
#include "TyxYuv10.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sys/socket.h>

namespace {

void BM_ImagePackets(benchmark::State& state)
{
    aibo_sim::StandInProcess standIn(StandInProgram(), {});
    TyxAiboTelemetry telemetry;
    if (!standIn.Started() || !telemetry.Connect(standIn.Ip())) {
        state.SkipWithError("robot stand-in not reachable");
        return;
    }
    auto packet = std::make_unique<TyxYuv10>();
    for (auto _ : state) {
        if (!telemetry.GetImageYUV10(*packet)) {
            state.SkipWithError("image fetch failed");
            break;
        }
        benchmark::DoNotOptimize(packet->yPlane[0]);
    }
    state.SetItemsProcessed(state.iterations());
    // Counts the whole TyxYuv10 structure for each fetch, so the byte rate follows its size in
    // memory.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(TyxYuv10)));
}
// Wall-clock time is used because much of a fetch is spent waiting for another process, which this
// thread's CPU time would leave out.
BENCHMARK(BM_ImagePackets)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetIntValue(benchmark::State& state)
{
    aibo_sim::StandInProcess standIn(StandInProgram(), {});
    TyxAiboRCode rcode;
    if (!standIn.Started() || !rcode.Connect(standIn.Ip())) {
        state.SkipWithError("robot stand-in not reachable");
        return;
    }
    for (auto _ : state) {
        short value = rcode.GetIntValue("Batt_Rest");
        // -999 is taken as a failed request and ends the run with an error.
        if (value == -999) {
            state.SkipWithError("value request failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIntValue)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The connection's socket, opened without handshake.
struct BareRCode : TyxAiboRCode {
    using TyxAiboConnection::SimpleConnect;
    // The descriptor is only lent: the benchmark sends and receives on it but does not close it.
    int Socket() const { return m_socket; }
};

void BM_BareRequestAnswer(benchmark::State& state)
{
    aibo_sim::StandInProcess standIn(StandInProgram(), {});
    BareRCode rcode;
    if (!standIn.Started() || !rcode.SimpleConnect(standIn.Ip(), TyxAiboRCode::kPort)) {
        state.SkipWithError("robot stand-in not reachable");
        return;
    }
    const int fd = rcode.Socket();
    static const char request[] = "PRINT:%d:Batt_Rest";
    char reply[256];
    for (auto _ : state) {
        // sizeof includes the terminating zero, so 19 bytes go out; send formats nothing, so the
        // %d travels literally.
        if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
            state.SkipWithError("send failed");
            break;
        }
        int got = 0, zeros = 0;
        // Both counters outlive a single receive, so an answer may arrive in pieces: with one zero
        // in the first piece, the loop goes on until a later piece brings the second.
        while (zeros < 2) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 2000);
            // The waiting is done in poll; recv takes what has arrived and appends it behind the
            // bytes already held.
            const ssize_t n = ::recv(fd, reply + got, sizeof reply - static_cast<std::size_t>(got), MSG_DONTWAIT);
            if (n <= 0)
                continue;
            for (ssize_t i = 0; i < n; ++i)
                zeros += reply[got + i] == 0;
            got += static_cast<int>(n);
        }
        benchmark::DoNotOptimize(reply[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareRequestAnswer)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
