// SPDX-License-Identifier: MIT
// One HTTP connection of tr917 tune's server: requests read one after
// another, each within the read time-out, each handed to the routes (or, a
// WebSocket's, to a push session), and their answers written back.
#ifndef TR917_TOOL_TUNE_HTTP_SESSION_H
#define TR917_TOOL_TUNE_HTTP_SESSION_H

#include <memory>
#include <optional>
#include <string>

#include "bus_event_log.h"
#include "http_common.h"
#include "shared_state.h"
#include "vcd.h"

namespace tool::web {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(SharedState& state, tcp::socket&& socket);
    void Start() { Read(); }
    // Closes a connection that waits for a request, to free its descriptor.
    void Evict();
    void Write(Response res);
    // The waveform drawn from the snapshot and sent a chunk at a time.
    void StreamVcd(const Request& req, BusEventLog::Snapshot events, wire::Speed speed);

private:
    void Read();
    void Unwait();
    void OnRead(beast::error_code ec);
    void Refuse(http::status status, const std::string& field, const std::string& error);
    void Close();
    void WritePiece();

    SharedState& state_;
    Connections::Slot slot_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    // A VCD on its way out.
    struct Vcd {
        BusEventLog::Reader events;
        std::unique_ptr<wire::VcdWriter> writer;
        std::string piece;
        bool done = false;
        bool keepAlive = false;
    };
    std::unique_ptr<Vcd> vcd_;
    // Its place among the connections waiting for a request, while it waits.
    std::optional<Connections::Place> waiting_;
};

}  // namespace tool::web

#endif
