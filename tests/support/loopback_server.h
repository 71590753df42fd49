// A small HTTP server on 127.0.0.1 (an ephemeral port) for the real internet
// backend's tests. Each path has a handler that writes the raw reply bytes
// itself (so a test controls pieces, pauses and headers); requests are
// recorded. It stops with the object (bounded: no connection outlives it).
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wininettest {

struct ServedRequest {
    std::string method, path, head, body;
};

class LoopbackServer {
public:
    // Writes bytes to the client; false once the client has gone.
    using Writer = std::function<bool(const std::string&)>;
    using Handler = std::function<void(const ServedRequest&, const Writer&)>;

    LoopbackServer();
    ~LoopbackServer();

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // A handler for a path also answers the path with a query ("/a?b=1")
    // when none is given for that whole path.
    void Serve(const std::string& path, Handler handler);
    // A whole reply with status and body (Content-Length included).
    void ServeText(const std::string& path, const std::string& body, int status = 200);
    // A slow reply: it announces 100,000 bytes, then sends one byte every
    // `interval_ms` until `bytes` are sent or the client has gone.
    void ServeTrickle(const std::string& path, int interval_ms, int bytes);
    std::vector<ServedRequest> requests();
    int connections() const { return connections_; }
    // Set when a handler's write failed (the client went away).
    bool client_went_away() const { return went_away_; }

private:
    void Loop();
    void Handle(int fd);

    int listener_ = -1, port_ = 0;
    std::atomic<bool> stop_{false}, went_away_{false};
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::map<std::string, Handler> handlers_;
    std::vector<ServedRequest> requests_;
    std::thread thread_;
};

}  // namespace wininettest
