/*
 * A background thread takes connections on a loopback socket one after another, reads one request
 * from each, records it and has the handler registered for its path write the raw reply. The test
 * registers handlers and reads the records while that thread runs, so both containers are used
 * under lock_ and the flags and the counter are atomic. A slow handler holds up the connections
 * behind it.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace wininettest {

LoopbackServer::LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    a.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
}

LoopbackServer::~LoopbackServer() {
    // The socket is closed only after the join, as Loop polls it until it sees the flag.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

void LoopbackServer::Serve(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> l(lock_);
    handlers_[path] = std::move(handler);
}

void LoopbackServer::ServeTrickle(const std::string& path, int interval_ms, int bytes) {
    Serve(path, [interval_ms, bytes](const ServedRequest&, const Writer& write) {
        if (!write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
        // With 20 ms and 5 bytes this lasts about 100 ms, then the connection closes far short of
        // the announced length.
        for (int i = 0; i < bytes && write("x"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    });
}

void LoopbackServer::ServeText(const std::string& path, const std::string& body, int status) {
    Serve(path, [body, status](const ServedRequest&, const Writer& write) {
        write("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body);
    });
}

std::vector<ServedRequest> LoopbackServer::requests() {
    std::lock_guard<std::mutex> l(lock_);
    return requests_;
}

void LoopbackServer::Loop() {
    // One connection at a time, each handled to its end; polls so that the
    // stop flag is seen within 50 ms.
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        Handle(fd);
        ::close(fd);
    }
}

void LoopbackServer::Handle(int fd) {
    std::string data;
    char buf[4096];
    size_t head_end = std::string::npos;
    size_t want = 0;
    // Only empty polls count, so a client may be silent for 100 x 50 ms = 5 s in total.
    for (int waits = 0; waits < 100 && !stop_;) {
        if (head_end != std::string::npos && data.size() >= head_end + 4 + want) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            ++waits;
            continue;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        data.append(buf, size_t(n));
        // Searches all the data so far, so a blank line split over two reads is still found.
        if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
            std::string lower = data.substr(0, head_end);
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            const size_t cl = lower.find("content-length:");
            if (cl != std::string::npos) want = size_t(std::atoll(lower.c_str() + cl + 15));
        }
    }
    if (head_end == std::string::npos) return;
    ServedRequest r;
    r.head = data.substr(0, head_end);
    r.body = data.substr(head_end + 4);
    // "GET /a?b=1 HTTP/1.1" has its spaces at 3 and 10, so the path is the 6 characters from 4.
    const size_t sp1 = r.head.find(' '), sp2 = r.head.find(' ', sp1 + 1);
    r.method = r.head.substr(0, sp1);
    r.path = r.head.substr(sp1 + 1, sp2 - sp1 - 1);
    Handler h;
    {
        // The handler is copied out and runs after the lock is released, so it can sleep without
        // blocking Serve or requests().
        std::lock_guard<std::mutex> l(lock_);
        requests_.push_back(r);
        // The path as requested, else without its query.
        auto it = handlers_.find(r.path);
        if (it == handlers_.end()) it = handlers_.find(r.path.substr(0, r.path.find('?')));
        if (it != handlers_.end()) h = it->second;
    }
    const Writer write = [this, fd](const std::string& bytes) {
        if (stop_) return false;
        size_t off = 0;
        while (off < bytes.size()) {
            // send may take only part of the bytes; MSG_NOSIGNAL turns a closed connection into an
            // error here instead of a SIGPIPE.
            const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                went_away_ = true;
                return false;
            }
            off += size_t(n);
        }
        return true;
    };
    if (h) h(r, write);
    else write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace wininettest
