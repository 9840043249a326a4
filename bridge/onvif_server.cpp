/*
 * Answers the SOAP requests of one camera over HTTP and logs them. Start sets limits and handlers,
 * binds the port, then hands the listening to a thread. A posted body goes through Serve to the
 * camera, whose answer supplies status, body and content type. With connections short, Busy
 * replies instead, unless the body is a Stop. The handlers run on the server's threads and hold a
 * bare this, so Stop must end the listening before the object goes.
 */
#include "onvif_server.h"

#include "http_guard.h"

namespace velandrix::bridge {
namespace {

// A body that cannot be read as SOAP counts as no Stop, so on a reserve connection it gets the
// busy fault and not a parse fault.
bool IsStop(const std::string& body) {
    const actions::Outcome<SoapRequest, SoapFault> request = ReadSoapRequest(body);
    return request && request.Value().operationName == "Stop";
}

}  // namespace

OnvifServer::OnvifServer(OnvifCamera& camera, RequestLog& log)
    : camera_(camera),
      log_(log),
      server_(std::make_unique<GuardedServer>(camera.Config().limits)) {}

// Destroying a std::thread that is still joinable terminates the process, so the thread is joined
// here even when the owner did not call Stop.
OnvifServer::~OnvifServer() {
    Stop();
}

Checked<uint16_t> OnvifServer::Start() {
    server_->set_payload_max_length(kMaxRequestBytes);
    server_->set_read_timeout(std::chrono::seconds(5));
    server_->set_write_timeout(std::chrono::seconds(5));
    server_->Post(R"(/onvif/[a-z0-9_]+)",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      if (!GuardedServer::Answering() && !IsStop(request.body)) {
                          Busy(response);
                          return;
                      }
                      const OnvifAnswer answer = Serve(
                          request.body, request.get_header_value("Host"), request.remote_addr);
                      response.status = answer.status;
                      response.set_content(answer.body, answer.contentType);
                  });
    // Refusals of the HTTP layer itself (a body too large, a wrong path) get a fault as well.
    const httplib::Server::HandlerWithResponse refusal = [this](const httplib::Request&,
                                                                httplib::Response& response) {
        // The library runs this handler for error statuses in general, so the faults answered by
        // Serve or Busy pass here too. They already have a body and must keep it.
        if (!response.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // The status the library chose stays as it is; only the fault text depends on it. No SOAP
        // was read at this point, hence the dashes logged for operation and user.
        const SoapFault fault =
            response.status == 413
                ? SenderFault({"ter:InvalidArgs"}, "the request is larger than 64 KiB")
                : SenderFault({"ter:InvalidArgs"}, "no such service");
        log_.Request(camera_.Config().name, "-", "-", fault.subcodes.back(), {});
        response.set_content(FaultEnvelope(fault), kSoap12Type);
        return httplib::Server::HandlerResponse::Handled;
    };
    server_->set_error_handler(refusal);
    const CameraConfig& config = camera_.Config();
    // Binding happens on the caller's thread, so a port in use is reported by Start itself. The
    // returned port matters when the configured one is 0.
    const int port = server_->Bind(config.listen, config.onvifPort);
    if (port <= 0) {
        return "camera \"" + config.name + "\": cannot listen on " + config.listen + ":" +
               std::to_string(config.onvifPort);
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return static_cast<uint16_t>(port);
}

// Does nothing before a successful Start or on a second call, as the thread is not joinable then.
void OnvifServer::Stop() {
    if (thread_.joinable()) {
        server_->stop();
        server_->CloseConnections();  // a slow client does not hold the end up
        thread_.join();
    }
}

// On a reserve connection (every other one is answering), only a Stop is answered.
void OnvifServer::Busy(httplib::Response& response) {
    const SoapFault busy =
        ReceiverFault({"ter:Busy"}, "every connection is busy: only a Stop is answered");
    log_.Request(camera_.Config().name, "-", "-", "refused (every connection busy)", {});
    response.status = 503;
    response.set_content(FaultEnvelope(busy), kSoap12Type);
}

OnvifAnswer OnvifServer::Serve(const std::string& body, const std::string& host,
                               const std::string& client) {
    // Taken before the camera answers, so that the frames logged below reach back to the first one
    // this request caused.
    const std::chrono::system_clock::time_point start = std::chrono::system_clock::now();
    OnvifAnswer answer = camera_.Answer(body, host, start, client);
    log_.Request(camera_.Config().name, answer.operation, answer.user, answer.result,
                 log_.LogsFrames() ? FramesSince(camera_.Actions(), start)
                                   : std::vector<actions::SentFrame>());
    return answer;
}

}  // namespace velandrix::bridge
