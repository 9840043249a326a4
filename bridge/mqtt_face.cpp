/*
 * Puts the cameras of one bridge on an MQTT broker: a message on a command topic is parsed and
 * carried out through the camera's actions, and one thread publishes the resulting states. Start
 * reads the claims of other bridges before it connects for good, announces the cameras and starts
 * that thread; Stop ends the thread first, then the moves, then the connection. Commands run in
 * the client's callback and only mark the state as due, so that thread alone publishes states and
 * reads positions. Where both camera locks are needed, lensMotion is taken before mutex.
 */
#include "mqtt_face.h"

#include <algorithm>
#include <set>

#include "identifiers.h"
#include "mqtt_discovery.h"

namespace velandrix::bridge {
namespace {

using actions::Action;
using actions::ActionError;
using actions::ActionErrorKind;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kConnectTimeout{5000};
constexpr std::chrono::milliseconds kClaimTimeout{5000};
constexpr std::chrono::milliseconds kFlushTimeout{2000};
constexpr std::chrono::milliseconds kStateTick{100};  // the longest between two passes
// Keeps a stream of commands from turning into a stream of passes: after each pass the state
// thread rests this long whatever has become due.
constexpr std::chrono::milliseconds kStatePass{20};   // the shortest
// While a camera moves, and this long after its last command, its position is read again at
// most once in kReadEvery; otherwise the last reading stands, so that an idle line stays quiet.
constexpr std::chrono::seconds kReadAfterCommand{10};
// Counted from one request to the next, not from the reply.
constexpr std::chrono::milliseconds kReadEvery{1000};
constexpr const char* kLogColumn = "mqtt";

// Shared by payloads that do not parse and by preset numbers the definition lacks, so both are
// logged as "refused (bad payload)".
ActionError BadArgument(const std::string& message) {
    return ActionError{ActionErrorKind::kBadArgument, message};
}

// Gives the log a short outcome; the full message goes to the error topic. The two refusals are
// told apart from a failure on the line, where a missing reply counts as a line failure too.
std::string LogResult(const actions::Done& done) {
    if (done) {
        return "ok";
    }
    switch (done.GetError().kind) {
        case ActionErrorKind::kBadArgument:
            return "refused (bad payload)";
        case ActionErrorKind::kUnsupported:
            return "refused (not in the definition)";
        case ActionErrorKind::kLine:
        case ActionErrorKind::kNoReply:
            break;
    }
    return "failed (line)";
}

}  // namespace

// The OnvifCamera pointers are kept, not owned, so the cameras must outlive this object. The
// config parameter has been moved from by the time the body runs, hence config_ throughout.
MqttFace::MqttFace(MqttConfig config, std::vector<OnvifCamera*> cameras, RequestLog& log)
    : config_(std::move(config)), log_(log) {
    for (OnvifCamera* onvif : cameras) {
        auto camera = std::make_unique<Camera>();
        camera->camera = onvif;
        camera->spans = onvif->Actions().Spans();
        camera->reportsPosition = onvif->Actions().Supports(Action::kPosition);
        // The timer's callback and the routes keep this plain pointer. It stays valid when the
        // unique_ptr moves into cameras_, because the Camera itself stays where it is on the heap.
        Camera* raw = camera.get();
        camera->lensTimer = std::make_unique<MoveTimer>([this, raw] { StopExpiredLens(*raw); });
        for (const MqttCommandTopic& topic : MqttCommandTopics()) {
            // The key is the full topic, so OnMessage finds camera and action in one lookup. The
            // map does not change after construction, which lets the client's callback read it
            // without a lock.
            routes_[CameraTopic(config_, onvif->Config().name, topic.leaf)] = Route{raw, topic};
        }
        cameras_.push_back(std::move(camera));
    }
}

// Harmless after an explicit Stop, which leaves client_ null and the thread joined.
MqttFace::~MqttFace() {
    Stop();
}

// An empty result means success. In the returned pair the text is the reason, and the bool is true
// where the configuration must change (a name taken) and false where the broker could not be
// reached or did not answer.
std::optional<std::pair<std::string, bool>> MqttFace::Start() {
    for (const auto& camera : cameras_) {
        // A camera of this name would have its topics under BASE/bridges/, where ReadClaim takes
        // the next level for a bridge's node.
        if (camera->camera->Config().name == "bridges") {
            return std::make_pair(
                std::string("camera \"bridges\": the name is taken by the topics of the bridges "
                            "under ") +
                    config_.baseTopic + "/bridges: give the camera another name",
                true);
        }
    }
    // Both cases only warn, and Start goes on. The password warning is left out for a loopback
    // host, where the password does not cross the network.
    if (config_.username.empty()) {
        log_.Note(kLogColumn,
                  "warning: no username: the broker must let anonymous clients in, and then any "
                  "client that reaches it can drive the cameras");
    } else if (!config_.tls && !IsLoopbackHost(config_.host)) {
        log_.Note(kLogColumn,
                  "warning: the password crosses the network in the clear: use mqtts://");
    }
    std::vector<std::string> before;
    if (std::optional<std::pair<std::string, bool>> refused = CheckClaims(before)) {
        return refused;
    }
    MqttClient::Handlers handlers;
    handlers.connected = [this] { OnConnected(); };
    handlers.lost = [this] { OnLost(); };
    handlers.message = [this](const std::string& topic, const std::string& payload) {
        OnMessage(topic, payload);
    };
    client_ = std::make_unique<MqttClient>(config_, std::move(handlers));
    // The will makes the broker itself publish `offline` for this bridge when the connection
    // breaks without a proper disconnect. Other bridges then no longer count its record as a
    // claim.
    const Checked<bool> connected =
        client_->Connect(BridgeAvailabilityTopic(config_, config_.node), kOffline, kConnectTimeout);
    if (!connected) {
        // With client_ null again, a later Stop returns before it touches the cameras or the
        // broker.
        client_.reset();
        return std::make_pair(connected.GetError(), false);
    }
    // Set before claimed_, so that the callback of this first connection cannot announce as well:
    // if it runs earlier, claimed_ is still false; if it runs later, it finds connected_ already
    // true.
    connected_ = true;
    // Done while the broker still holds the earlier record, which Announce overwrites. Should the
    // process end in between, the next run still finds the names to clear.
    RemoveLeftCameras(before);
    // Must precede Announce, whose subscriptions can bring in commands at once; OnMessage drops
    // whatever arrives while this is false.
    claimed_ = true;
    Announce();
    // Started means subscribed: a command published after this is taken.
    client_->Flush(kConnectTimeout);
    // Announce has already set stateDue_ and republish_, so the first pass starts without waiting
    // and publishes every state.
    stateThread_ = std::thread([this] { PublishStates(); });
    log_.Note(kLogColumn, "connected to " + config_.url + " as bridge " + config_.node + " with " +
                              std::to_string(cameras_.size()) + " cameras under " +
                              config_.baseTopic + "/");
    return std::nullopt;
}

// Reads the retained records of the bridges on the broker, on a connection of its own without a
// will (a bridge that refuses to start leaves no `offline` behind); a message of our own, sent
// after the subscriptions, marks the end of what the broker kept. `before` gets the cameras an
// earlier run of this bridge served.
std::optional<std::pair<std::string, bool>> MqttFace::CheckClaims(
    std::vector<std::string>& before) {
    const std::string probeTopic = BridgeTopic(config_, config_.node) + "/probe";
    // A fresh value for each check, so that a probe sent by another process on the same topic is
    // not taken for the end of this one's records.
    const std::string probe = RandomUuid();
    // The handler refers to these locals from the client's callback. They are declared before the
    // checker and so are destroyed after it, on the early returns too.
    Claims claims;
    std::mutex mutex;
    std::condition_variable changed;
    MqttClient::Handlers handlers;
    handlers.message = [&](const std::string& topic, const std::string& payload) {
        std::lock_guard<std::mutex> hold(mutex);
        ReadClaim(claims, topic, payload, probe);
        changed.notify_all();
    };
    MqttClient checker(config_, std::move(handlers));
    const Checked<bool> connected = checker.Connect("", "", kConnectTimeout);
    if (!connected) {
        return std::make_pair(connected.GetError(), false);
    }
    checker.Subscribe(
        {BridgeTopic(config_, "+"), BridgeAvailabilityTopic(config_, "+"), probeTopic});
    // Not retained, so no probe stays on the broker for a later check to receive.
    checker.Publish(probeTopic, probe, false);
    {
        std::unique_lock<std::mutex> hold(mutex);
        if (!changed.wait_for(hold, kClaimTimeout, [&claims] { return claims.probed; })) {
            return std::make_pair("mqtt: " + config_.url +
                                      ": the broker did not pass on the bridges' records within "
                                      "5 s (may this user read and write " +
                                      config_.baseTopic + "/bridges/#?)",
                                  false);
        }
    }
    // From here the claims are read without the mutex, which relies on the handler no longer
    // running once the checker is disconnected.
    checker.Disconnect();
    std::set<std::string> ours;
    for (const auto& camera : cameras_) {
        ours.insert(camera->camera->Config().name);
    }
    // Only a bridge that is online holds its names. If bridge "hall" has a record with "door" but
    // its availability is `offline` or absent, this bridge may serve "door" itself.
    for (const auto& [node, cameras] : claims.cameras) {
        const auto availability = claims.availability.find(node);
        if (availability == claims.availability.end() || availability->second != kOnline) {
            continue;
        }
        // Our own node online means a second process runs under the same name. An earlier run that
        // ended, by Stop or by a broken connection, has left `offline` and passes.
        if (node == config_.node) {
            return std::make_pair("mqtt: a bridge named " + node + " is online on " + config_.url +
                                      " already: give each bridge its own key \"node\"",
                                  true);
        }
        for (const std::string& name : cameras) {
            if (ours.count(name) != 0) {
                return std::make_pair("camera \"" + name + "\": bridge " + node +
                                          " serves a camera of this name on " + config_.url +
                                          " already (" + BridgeTopic(config_, node) +
                                          "): give one of them another name",
                                      true);
            }
        }
    }
    const auto earlier = claims.cameras.find(config_.node);
    if (earlier != claims.cameras.end()) {
        before = earlier->second;
    }
    return std::nullopt;
}

// Sorts one message into the claims; the caller holds the lock. With the base "cams", the topic
// "cams/bridges/hall/availability" leaves "hall/availability": the slash is at 4, the node is
// "hall", the leaf "availability". Without a slash the whole rest is the node and the payload its
// record.
void MqttFace::ReadClaim(Claims& claims, const std::string& topic, const std::string& payload,
                         const std::string& probe) const {
    const std::string bridges = config_.baseTopic + "/bridges/";
    // Searching backwards from position 0 can match only there, so this is a test for the prefix.
    if (topic.rfind(bridges, 0) != 0) {
        return;
    }
    const std::string rest = topic.substr(bridges.size());
    const std::size_t slash = rest.find('/');
    const std::string node = rest.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (slash == std::string::npos) {
        // A payload that is no readable record adds no entry, so that bridge claims no cameras.
        if (std::optional<std::vector<std::string>> cameras = ReadBridgeRecord(payload)) {
            claims.cameras[node] = *cameras;
        }
    } else if (leaf == "availability") {
        claims.availability[node] = payload;
    } else if (node == config_.node && leaf == "probe" && payload == probe) {
        claims.probed = true;
    }
}

// The retained topics of cameras that an earlier run of this bridge served and this one does
// not are cleared, their discovery entities removed.
void MqttFace::RemoveLeftCameras(const std::vector<std::string>& before) {
    for (const std::string& name : before) {
        const bool kept = std::any_of(cameras_.begin(), cameras_.end(), [&name](const auto& c) {
            return c->camera->Config().name == name;
        });
        // The names come from a payload on the broker, not from the configuration. MQTT forbids
        // publishing to a topic with + or #, and a slash would lead to a topic at another level.
        if (kept || name.find_first_of("+#/") != std::string::npos || name.empty()) {
            continue;
        }
        // The error topic is absent because its messages are not retained and leave nothing to
        // clear.
        for (const char* leaf : {"state", "availability"}) {
            client_->Publish(CameraTopic(config_, name, leaf), "", true);
        }
        if (!config_.discoveryPrefix.empty()) {
            // Without a camera description each entity's payload is empty, which removes it. This
            // needs the discovery prefix, so entities are left alone while discovery is off.
            for (const RetainedMessage& message : DiscoveryMessages(config_, name, std::nullopt)) {
                client_->Publish(message.topic, message.payload, true);
            }
        }
        log_.Note(kLogColumn, "removed camera " + name + ", which has left the configuration");
    }
}

std::vector<std::string> MqttFace::CommandTopics() const {
    std::vector<std::string> topics;
    for (const auto& [topic, route] : routes_) {
        topics.push_back(topic);
    }
    return topics;
}

// Everything a broker that lost its retained messages needs: the record, the availabilities,
// discovery, the subscriptions; the states follow from the state thread.
void MqttFace::Announce() {
    // Runs at the start and after each reconnection. All it publishes is retained and replaces
    // what was there, so running it again does no harm.
    std::vector<std::string> names;
    for (const auto& camera : cameras_) {
        names.push_back(camera->camera->Config().name);
    }
    client_->Publish(BridgeTopic(config_, config_.node), BridgeRecordJson(names), true);
    for (const auto& camera : cameras_) {
        const std::string& name = camera->camera->Config().name;
        if (!config_.discoveryPrefix.empty()) {
            const AnnouncedCamera described =
                DescribeCamera(name, camera->camera->Model(), camera->camera->Actions());
            for (const RetainedMessage& message : DiscoveryMessages(config_, name, described)) {
                client_->Publish(message.topic, message.payload, true);
            }
        }
        client_->Publish(CameraTopic(config_, name, "availability"), kOnline, true);
    }
    client_->Subscribe(CommandTopics());
    // Last of the messages, so that whoever sees this bridge online finds its record and cameras
    // in place and its commands subscribed.
    client_->Publish(BridgeAvailabilityTopic(config_, config_.node), kOnline, true);
    {
        std::lock_guard<std::mutex> hold(stateMutex_);
        // Forces each state out even where it equals the last one published, since the broker may
        // no longer have that one.
        republish_ = true;
        stateDue_ = true;
    }
    stateChanged_.notify_all();
}

void MqttFace::OnConnected() {
    // The exchange tells a real change from a repeated callback: only the call that turns false
    // into true announces.
    const bool again = !connected_.exchange(true);
    if (claimed_ && again) {
        log_.Note(kLogColumn, "connected to " + config_.url + " again");
        Announce();
    }
}

void MqttFace::OnLost() {
    connected_ = false;
    // Before the claim no command has been taken, and Stop clears the flag after stopping its own
    // thread and halts the cameras itself, so in both cases there is nothing to do here.
    if (!claimed_) {
        return;
    }
    // No client can stop what it set moving while the broker is away.
    for (const auto& camera : cameras_) {
        StopMoving(*camera);
    }
    log_.Note(kLogColumn, "lost the connection to " + config_.url +
                              ": moving cameras stopped; connecting again");
}

// Halts only the axes that the camera's actions report as moving, so an idle camera gets no stop
// command on its line. The results are dropped, as nobody waits for them.
void MqttFace::StopMoving(Camera& camera) {
    actions::CameraActions& actions = camera.camera->Actions();
    const bool panTilt = actions.PanTiltMoving();
    const bool zoom = actions.ZoomMoving();
    if (panTilt || zoom) {
        (void)camera.camera->Halt(panTilt, zoom);
    }
    StopLens(camera);
}

void MqttFace::StopLens(Camera& camera) {
    bool focus = false;
    bool iris = false;
    {
        // The flags are copied and the lock released before Lens is called, because Lens locks the
        // same mutex, which is not recursive: holding it here would deadlock.
        std::lock_guard<std::mutex> hold(camera.mutex);
        focus = camera.state.focusMoving;
        iris = camera.state.irisMoving;
    }
    if (focus) {
        (void)Lens(camera, true, 0, {});
    }
    if (iris) {
        (void)Lens(camera, false, 0, {});
    }
}

void MqttFace::OnMessage(const std::string& topic, const std::string& payload) {
    const auto route = routes_.find(topic);
    if (claimed_ && route != routes_.end()) {
        Execute(*route->second.camera, route->second.topic, payload);
    }
}

// Takes one command from payload to log: parse, perform, note the outcome in the state, answer an
// error, log, wake the state thread. A payload that does not parse skips Perform, so nothing
// reaches the camera.
void MqttFace::Execute(Camera& camera, const MqttCommandTopic& topic, const std::string& payload) {
    const std::string& name = camera.camera->Config().name;
    const auto start = std::chrono::system_clock::now();
    const Checked<MqttCommand> command = ReadMqttCommand(topic.action, payload, camera.spans);
    const actions::Done done =
        command ? Perform(camera, command.Value()) : actions::Done(BadArgument(command.GetError()));
    {
        std::lock_guard<std::mutex> hold(camera.mutex);
        // Set for failed commands too, so positions are read for a while after any attempt.
        camera.lastCommand = Clock::now();
        camera.state.error = done ? "" : done.GetError().message;
        if (done) {
            camera.state.line = "ok";
        } else if (done.GetError().kind == ActionErrorKind::kLine) {
            // Only a line error replaces the line's status. A refused payload says nothing about
            // the line and leaves it as it was.
            camera.state.line = done.GetError().message;
        }
    }
    if (!done) {
        // Not retained: it answers those listening now, and a later subscriber does not get an old
        // error. The last error also stands in the state until a command succeeds.
        client_->Publish(CameraTopic(config_, name, "error"),
                         MqttErrorJson(topic.leaf, done.GetError().message), false);
    }
    std::string operation = std::string("mqtt-") + topic.leaf;
    // A leaf with a slash, such as "preset/goto", is logged as "mqtt-preset-goto".
    std::replace(operation.begin(), operation.end(), '/', '-');
    log_.Request(name, operation, "-", LogResult(done),
                 log_.LogsFrames() ? FramesSince(camera.camera->Actions(), start)
                                   : std::vector<actions::SentFrame>());
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(stateMutex_);
        // If the flag is already set, an earlier command has woken the thread and its coming pass
        // will cover this one as well.
        wake = !stateDue_;  // one wake for a burst of commands
        stateDue_ = true;
    }
    if (wake) {
        stateChanged_.notify_all();
    }
}

// Carries out a parsed command and returns its result for Execute to report. The state's preset is
// the one last recalled, so it is dropped once the camera may have left it.
actions::Done MqttFace::Perform(Camera& camera, const MqttCommand& command) {
    OnvifCamera& onvif = *camera.camera;
    actions::CameraActions& actions = onvif.Actions();
    const auto forgetPreset = [&camera] {
        std::lock_guard<std::mutex> hold(camera.mutex);
        camera.state.preset.reset();
    };
    const bool known = onvif.IsPresetNumber(command.preset);
    const std::string noPreset =
        "no preset " + std::to_string(command.preset) + " in the definition";
    switch (command.action) {
        case MqttAction::kMove: {
            const actions::Done moved =
                onvif.Drive(command.velocity, command.panTiltGiven, command.zoomGiven,
                            Clock::now() + command.timeout);
            // A move that failed keeps the preset. Home and absolute moves drop it before the
            // command goes out, whatever the result.
            if (moved) {
                forgetPreset();
            }
            return moved;
        }
        case MqttAction::kStop:
            // The reported result is that of the pan, tilt and zoom halt; a failed lens stop does
            // not show in it.
            StopLens(camera);
            return onvif.Halt(true, true);
        case MqttAction::kHome:
            forgetPreset();
            return onvif.RecallHome();
        case MqttAction::kPresetGoto: {
            if (!known) {
                return BadArgument(noPreset);
            }
            const actions::Done went = onvif.RecallPreset(command.preset);
            if (went) {
                std::lock_guard<std::mutex> hold(camera.mutex);
                camera.state.preset = command.preset;
            }
            return went;
        }
        case MqttAction::kPresetSet: {
            if (!known) {
                return BadArgument(noPreset);
            }
            const actions::Outcome<int32_t> stored =
                onvif.StorePreset(command.preset, command.presetName);
            // The preset number in the outcome is not needed here; only success or the error is
            // passed on.
            return stored ? actions::Done() : actions::Done(stored.GetError());
        }
        case MqttAction::kPresetClear:
            if (!known) {
                return BadArgument(noPreset);
            }
            // A preset stored without a name (at the camera, or before the bridge) is cleared all
            // the same.
            return onvif.Presets().count(command.preset) != 0 ? onvif.RemovePreset(command.preset)
                                                              : actions.ClearPreset(command.preset);
        case MqttAction::kAbsolute:
            // Refuses the whole command if one given axis is unsupported, so a target of pan and
            // zoom does not move the zoom alone.
            if ((command.target.pan && !actions.Supports(Action::kAbsolutePanTilt)) ||
                (command.target.zoom && !actions.Supports(Action::kAbsoluteZoom))) {
                return ActionError{ActionErrorKind::kUnsupported,
                                   "the definition has no absolute command with a range for this "
                                   "axis"};
            }
            forgetPreset();
            return onvif.MoveAbsolutely(command.target);
        case MqttAction::kFocus:
        case MqttAction::kIris:
            return Lens(camera, command.action == MqttAction::kFocus, command.lens,
                        command.timeout);
    }
    return actions::Done();
}

actions::Done MqttFace::Lens(Camera& camera, bool focus, float velocity,
                             std::chrono::milliseconds timeout) {
    // Held over both the command and its timer, so that a timeout cannot slip in between and stop
    // the move that has just begun.
    std::lock_guard<std::mutex> motion(camera.lensMotion);
    actions::CameraActions& actions = camera.camera->Actions();
    const actions::Done done = focus ? actions.Focus(velocity) : actions.Iris(velocity);
    // A failure changes neither timer nor flag: after a failed stop the earlier deadline still
    // stands and will try to stop the lens again.
    if (!done) {
        return done;
    }
    if (velocity != 0) {
        // The timer's first axis is focus, its second iris. For an iris move focus is false, so
        // the call arms (false, true) and leaves a running focus deadline alone.
        camera.lensTimer->Arm(focus, !focus, Clock::now() + timeout);
    } else {
        camera.lensTimer->Disarm(focus, !focus);
    }
    std::lock_guard<std::mutex> hold(camera.mutex);
    (focus ? camera.state.focusMoving : camera.state.irisMoving) = velocity != 0;
    return done;
}

// The lens timer's callback. It asks for expired axes only once it holds lensMotion, so a move
// renewed while it waited is judged by its new deadline.
void MqttFace::StopExpiredLens(Camera& camera) {
    std::lock_guard<std::mutex> motion(camera.lensMotion);
    const MoveTimer::Axes expired = camera.lensTimer->TakeExpired();
    actions::CameraActions& actions = camera.camera->Actions();
    std::lock_guard<std::mutex> hold(camera.mutex);
    // A lens without a stop command (VISCA's iris) has nothing to stop.
    if (expired.panTilt) {
        (void)actions.Focus(0);
        camera.state.focusMoving = false;
    }
    if (expired.zoom) {
        (void)actions.Iris(0);
        camera.state.irisMoving = false;
    }
}

void MqttFace::PublishStates() {
    std::unique_lock<std::mutex> hold(stateMutex_);
    while (!ending_) {
        // Also goes on after the timeout with nothing due, because a move that ends by its timer
        // or is made through another service does not set stateDue_.
        stateChanged_.wait_for(hold, kStateTick, [this] { return ending_ || stateDue_; });
        if (ending_) {
            break;
        }
        const bool force = republish_;
        // Cleared before the lock is released: a command that arrives during the pass sets the
        // flag again and gets a pass of its own.
        stateDue_ = false;
        republish_ = false;
        hold.unlock();
        // Two rounds, so that a slow position reply delays no state that is already known. The
        // second is not forced, or each state would go out twice after a reconnection.
        for (const auto& camera : cameras_) {
            PublishState(*camera, force);
        }
        for (const auto& camera : cameras_) {
            ReadPositionIfDue(*camera);
            PublishState(*camera, false);
        }
        hold.lock();
        // A burst of commands gets one pass, not one each: the commands go on meanwhile.
        stateChanged_.wait_for(hold, kStatePass, [this] { return ending_; });
    }
}

// Reads the position where it is due; a camera that does not answer holds up only the readings
// after it, since every state has been published before (PublishStates).
void MqttFace::ReadPositionIfDue(Camera& camera) {
    actions::CameraActions& actions = camera.camera->Actions();
    const Clock::time_point now = Clock::now();
    const bool moving = actions.PanTiltMoving() || actions.ZoomMoving();
    {
        std::lock_guard<std::mutex> hold(camera.mutex);
        // With a last command at 0 s and the camera at rest, readings are due until just before 10
        // s, at most one each second; after that only a move or a new command brings more.
        const bool due = !camera.read || moving || now - camera.lastCommand < kReadAfterCommand;
        if (!camera.reportsPosition || !due || now - camera.readAt < kReadEvery) {
            return;
        }
        // Noted before the request, so it holds for a failed one too: a silent camera at rest is
        // not asked again and again just because it has no reading yet.
        camera.readAt = now;
        camera.read = true;
    }
    // Without the camera's lock: a reply may take its time, and commands go on meanwhile.
    const actions::Outcome<actions::Position> read = actions.ReadPosition();
    std::lock_guard<std::mutex> hold(camera.mutex);
    if (read) {
        camera.state.reply = read.Value();
    } else {
        // The last good position stays in the state beside the error.
        camera.state.line = read.GetError().message;
    }
}

void MqttFace::PublishState(Camera& camera, bool force) {
    actions::CameraActions& actions = camera.camera->Actions();
    std::unique_lock<std::mutex> hold(camera.mutex);
    // Refreshed on each call from the camera's actions, which other services share, so moves made
    // outside MQTT show up as well.
    camera.state.target = actions.LastTarget();
    camera.state.panTiltMoving = actions.PanTiltMoving();
    camera.state.zoomMoving = actions.ZoomMoving();
    const std::string json = MqttStateJson(camera.state);
    // Comparing the whole JSON catches a change in any field. While disconnected, `published` is
    // left alone, so the change still counts as unpublished later.
    if (!connected_ || (!force && json == camera.published)) {
        return;
    }
    camera.published = json;
    // Sending without the lock keeps a slow connection from holding up commands. The order of the
    // states is kept, since only the state thread comes here.
    hold.unlock();
    client_->Publish(CameraTopic(config_, camera.camera->Config().name, "state"), json, true);
}

void MqttFace::Stop() {
    {
        std::lock_guard<std::mutex> hold(stateMutex_);
        // Set under the mutex, so that the state thread cannot check the flag, miss the
        // notification and then go to sleep.
        ending_ = true;
    }
    stateChanged_.notify_all();
    if (stateThread_.joinable()) {
        // Joined before client_ is reset below, because the thread publishes through it.
        stateThread_.join();
    }
    // Null if Start did not connect or Stop has already run.
    if (!client_) {
        return;
    }
    claimed_ = false;  // no command is taken from here on
    for (const auto& camera : cameras_) {
        StopMoving(*camera);
        // Published explicitly, because after a proper disconnect the broker discards the will and
        // would not say `offline` itself.
        client_->Publish(CameraTopic(config_, camera->camera->Config().name, "availability"),
                         kOffline, true);
    }
    client_->Publish(BridgeAvailabilityTopic(config_, config_.node), kOffline, true);
    // Gives the `offline` messages a limited time to leave before the connection closes, so a dead
    // broker cannot hold up the shutdown for long.
    client_->Flush(kFlushTimeout);
    client_->Disconnect();
    client_.reset();
}

}  // namespace velandrix::bridge
