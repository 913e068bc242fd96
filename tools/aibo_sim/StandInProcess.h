// Starts the robot stand-in as a child process on a loopback address of its
// own, for tests and benchmarks that run many of them side by side. The
// stand-in is killed when the object goes.
//
// Address claim: a process owns 127.0.0.N while it holds a UDP socket bound
// to 127.0.0.N:21001. UDP and TCP ports are separate, so the claim never
// stands in the stand-in's way, and it is released by the kernel however the
// process ends.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace aibo_sim {

class StandInProcess {
public:
    // program: path of the aibo_sim binary; args: further options (--fault ...).
    StandInProcess(const std::string& program, const std::vector<std::string>& args)
    {
        for (int attempt = 0; attempt < 8 && m_pid <= 0; ++attempt) {
            if (!ClaimAddress())
                return;
            if (!Spawn(program, args))
                ReleaseAddress(); // the address may be taken by something else: try the next
        }
    }

    ~StandInProcess()
    {
        Kill();
        if (m_console >= 0)
            ::close(m_console);
        ReleaseAddress();
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
    }

    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    const std::string& Error() const { return m_error; }
    const unsigned char* Ip() const { return m_ip; }
    std::string Address() const
    {
        return std::to_string(m_ip[0]) + "." + std::to_string(m_ip[1]) + "." + std::to_string(m_ip[2]) + "." +
               std::to_string(m_ip[3]);
    }
    pid_t Pid() const { return m_pid; }

    // Everything the stand-in has written to its console so far.
    std::string Log() const
    {
        std::ifstream in(m_dir / "console.txt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // One line typed on the stand-in's console.
    bool Console(const std::string& line)
    {
        if (m_console < 0)
            return false;
        std::string text = line + "\n";
        // A stand-in that has died must not take the caller down with SIGPIPE.
        sigset_t pipeOnly, old;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
        bool ok = ::write(m_console, text.data(), text.size()) == ssize_t(text.size());
        if (!ok && errno == EPIPE) {
            timespec zero{0, 0};
            sigtimedwait(&pipeOnly, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return ok;
    }

    // Sends sig and waits up to timeoutMs for the process to end; true with
    // its exit status when it did.
    bool SignalAndWait(int sig, int timeoutMs, int& status)
    {
        if (m_pid <= 0 || ::kill(m_pid, sig) != 0)
            return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            ::poll(nullptr, 0, 5);
        }
        return false;
    }

    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    bool ClaimAddress()
    {
        for (; m_next < 250 * 4; ++m_next) {
            unsigned char ip[4] = {127, 0, static_cast<unsigned char>(m_next / 250),
                                   static_cast<unsigned char>(2 + m_next % 250)};
            int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(21001);
            std::memcpy(&sa.sin_addr.s_addr, ip, 4);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
                m_claim = fd;
                std::memcpy(m_ip, ip, 4);
                ++m_next;
                return true;
            }
            ::close(fd);
        }
        m_error = "no free loopback address for the robot stand-in";
        return false;
    }

    void ReleaseAddress()
    {
        if (m_claim >= 0)
            ::close(m_claim);
        m_claim = -1;
    }

    bool Spawn(const std::string& program, const std::vector<std::string>& args)
    {
        if (m_dir.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "quol_aibo_XXXXXX").string();
            if (!::mkdtemp(pattern.data())) {
                m_error = "cannot create a temporary folder";
                return false;
            }
            m_dir = pattern;
        }
        int ready[2], console[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(console, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return false;
        }
        int log = ::open((m_dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        std::vector<std::string> argv = {program, "--address", Address(), "--ready-fd", "3", "--exit-with-parent"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, console[0], 0);
        posix_spawn_file_actions_adddup2(&actions, log, 1);
        posix_spawn_file_actions_adddup2(&actions, log, 2);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        ::close(console[0]);
        ::close(log);
        if (rc != 0) {
            m_error = "cannot start " + program + ": " + std::strerror(rc);
            ::close(ready[0]);
            ::close(console[1]);
            return false;
        }
        // Bounded wait for the "1" the stand-in writes once its ports are open;
        // end of file instead means it gave up (address in use).
        pollfd p{ready[0], POLLIN, 0};
        char byte = 0;
        bool ok = ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1 && byte == '1';
        ::close(ready[0]);
        m_pid = pid;
        if (!ok) {
            m_error = "robot stand-in did not become ready on " + Address() + ":\n" + Log();
            Kill();
            ::close(console[1]);
            return false;
        }
        m_console = console[1];
        return true;
    }

    int m_next = 0;
    int m_claim = -1;
    unsigned char m_ip[4] = {0, 0, 0, 0};
    pid_t m_pid = -1;
    int m_console = -1;
    std::filesystem::path m_dir;
    std::string m_error;
};

} // namespace aibo_sim
