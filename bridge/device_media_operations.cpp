// The Device and Media operations of OnvifCamera.
#include <algorithm>
#include <ctime>
#include <set>

#include "onvif_camera.h"

namespace velandrix::bridge {
namespace {

// These tokens name the configurations in the answers and are compared with those in requests, so
// both uses must stay on the same constants.
constexpr const char* kVideoSourceConfigurationToken = "video_source_config_1";
constexpr const char* kVideoEncoderConfigurationToken = "video_encoder_config_1";

// The text is escaped, the element name is not. Finished XML must not go through here, or its
// markup would be escaped as well; that is why ServiceXml adds the capabilities as they are.
std::string Element(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + XmlEscape(text) + "</" + name + ">";
}

std::string ServiceXml(const char* space, const std::string& address,
                       const std::optional<std::string>& capabilities) {
    return "<tds:Service>" + Element("tds:Namespace", space) + Element("tds:XAddr", address) +
           (capabilities ? "<tds:Capabilities>" + *capabilities + "</tds:Capabilities>" : "") +
           "<tds:Version><tt:Major>2</tt:Major><tt:Minor>0</tt:Minor></tds:Version></tds:Service>";
}

// Needed because std::to_string of a bool gives 1 or 0, while the attributes beside it are written
// as words.
std::string BooleanText(bool value) {
    return value ? "true" : "false";
}

// What the device service does: WS-Security's UsernameToken, WS-Discovery's Bye, and nothing
// of the network, security or system settings that a camera of its own would have.
std::string DeviceCapabilitiesXml() {
    // GetServices and GetDeviceServiceCapabilities both send this text, so the two answers agree.
    // It is constant: a feature added to the device service has to be entered here by hand.
    return "<tds:Capabilities><tds:Network IPFilter=\"false\" ZeroConfiguration=\"false\""
           " IPVersion6=\"false\" DynDNS=\"false\" Dot11Configuration=\"false\""
           " HostnameFromDHCP=\"false\" NTP=\"0\"/>"
           "<tds:Security TLS1.0=\"false\" TLS1.1=\"false\" TLS1.2=\"false\""
           " OnboardKeyGeneration=\"false\" AccessPolicyConfig=\"false\""
           " DefaultAccessPolicy=\"false\" Dot1X=\"false\" RemoteUserHandling=\"false\""
           " X.509Token=\"false\" SAMLToken=\"false\" KerberosToken=\"false\""
           " UsernameToken=\"true\" HttpDigest=\"false\" RELToken=\"false\"/>"
           "<tds:System DiscoveryResolve=\"false\" DiscoveryBye=\"true\""
           " RemoteDiscovery=\"false\" SystemBackup=\"false\" SystemLogging=\"false\""
           " FirmwareUpgrade=\"false\" HttpFirmwareUpgrade=\"false\" HttpSystemBackup=\"false\""
           " HttpSystemLogging=\"false\" HttpSupportInformation=\"false\"/></tds:Capabilities>";
}

// The capability categories of GetCapabilities, in the order its answer lists them.
const std::vector<std::string>& CapabilityCategories() {
    // The list includes names the device does not offer, such as Analytics and Events, so that
    // GetCapabilities can tell a known category it lacks from an unknown one. The static vector
    // lives until the program ends, so the reference stays valid between calls.
    static const std::vector<std::string> categories = {"Analytics", "Device", "Events",
                                                        "Imaging",   "Media",  "PTZ"};
    return categories;
}

// std::tm counts years from 1900 and months from 0: tm_year 125 and tm_mon 0 give 2025 and 1. The
// day of the month starts at 1 and is used as it is.
std::string DateTimeXml(const std::tm& utc) {
    return "<tt:Time><tt:Hour>" + std::to_string(utc.tm_hour) + "</tt:Hour><tt:Minute>" +
           std::to_string(utc.tm_min) + "</tt:Minute><tt:Second>" + std::to_string(utc.tm_sec) +
           "</tt:Second></tt:Time><tt:Date><tt:Year>" + std::to_string(utc.tm_year + 1900) +
           "</tt:Year><tt:Month>" + std::to_string(utc.tm_mon + 1) + "</tt:Month><tt:Day>" +
           std::to_string(utc.tm_mday) + "</tt:Day></tt:Date>";
}

}  // namespace

OperationResult OnvifCamera::GetDeviceInformation(const pugi::xml_node&, const std::string&) {
    // The camera's name serves as serial number; CheckUnique refuses a name given twice in one
    // configuration, so clients can tell the cameras of one bridge apart.
    return "<tds:GetDeviceInformationResponse>" + Element("tds:Manufacturer", "Velandrix") +
           Element("tds:Model", model_) + Element("tds:FirmwareVersion", LibraryVersion().data()) +
           Element("tds:SerialNumber", config_.name) +
           Element("tds:HardwareId", "velandrix-bridge") + "</tds:GetDeviceInformationResponse>";
}

std::string OnvifCamera::MediaCapabilitiesXml() const {
    // SnapshotUri follows the configuration by the same test as GetSnapshotUri, so a client is not
    // pointed to an operation that would answer with a fault. The other attributes are fixed.
    return "<trt:Capabilities SnapshotUri=\"" + BooleanText(!config_.snapshotUri.empty()) +
           "\" Rotation=\"false\" VideoSourceMode=\"false\" OSD=\"false\""
           " EXICompression=\"false\"><trt:ProfileCapabilities MaximumNumberOfProfiles=\"1\"/>"
           "<trt:StreamingCapabilities RTPMulticast=\"false\" RTP_TCP=\"true\""
           " RTP_RTSP_TCP=\"true\" NonAggregateControl=\"false\" NoRTSPStreaming=\"false\"/>"
           "</trt:Capabilities>";
}

// The categories asked for (none or All: every one the device offers); a category the device
// does not offer is a fault.
OperationResult OnvifCamera::GetCapabilities(const pugi::xml_node& request,
                                             const std::string& host) {
    std::set<std::string> asked;
    for (pugi::xml_node category = request.first_child(); category;
         category = category.next_sibling()) {
        const std::string text = category.text().get();
        // Text from the request may have white space around it: for a space, PTZ and a line end,
        // first is 1 and the last letter stands at 3, so 3 - 1 + 1 = 3 characters are kept. A
        // blank category gives npos and is skipped; a request with no other category then counts
        // as asking for all.
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (category.type() == pugi::node_element && LocalName(category) == "Category" &&
            first != std::string::npos) {
            asked.insert(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
        }
    }
    // The addresses are made from the `host` passed in. GetServices gives ServiceAddress the same
    // service names, and the two answers must agree.
    std::map<std::string, std::string> offered = {
        {"Device", "<tt:Device>" + Element("tt:XAddr", ServiceAddress(host, "device_service")) +
                       "</tt:Device>"},
        {"Media", "<tt:Media>" + Element("tt:XAddr", ServiceAddress(host, "media_service")) +
                      "<tt:StreamingCapabilities><tt:RTPMulticast>false</tt:RTPMulticast>"
                      "<tt:RTP_TCP>true</tt:RTP_TCP><tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP>"
                      "</tt:StreamingCapabilities></tt:Media>"},
        {"PTZ",
         "<tt:PTZ>" + Element("tt:XAddr", ServiceAddress(host, "ptz_service")) + "</tt:PTZ>"},
    };
    // Imaging is added by the same test as in GetServices; where it is absent, asking for it by
    // name ends in the fault below.
    if (OffersImaging()) {
        offered.emplace("Imaging",
                        "<tt:Imaging>" +
                            Element("tt:XAddr", ServiceAddress(host, "imaging_service")) +
                            "</tt:Imaging>");
    }
    // All wins over the names beside it, so All together with Analytics is no fault.
    const bool all = asked.empty() || asked.count("All") != 0;
    std::string capabilities;
    // Walking the list, not the request, fixes the order of the answer. With `all`, categories not
    // offered are passed over in silence; asked for by name, one of them ends the call at once.
    for (const std::string& category : CapabilityCategories()) {
        const auto found = offered.find(category);
        if (!all && asked.count(category) != 0 && found == offered.end()) {
            return ReceiverFault({"ter:ActionNotSupported", "ter:NoSuchService"},
                                 "the device offers no " + category + " service");
        }
        if (found != offered.end() && (all || asked.count(category) != 0)) {
            capabilities += found->second;
        }
    }
    // Names outside the list matched nothing above and are refused here, even beside All. As this
    // comes second, a request for Events and an unknown name gets the fault for Events.
    for (const std::string& category : asked) {
        if (category != "All" &&
            std::find(CapabilityCategories().begin(), CapabilityCategories().end(), category) ==
                CapabilityCategories().end()) {
            return SenderFault({"ter:InvalidArgVal"}, "no capability category " + category);
        }
    }
    return "<tds:GetCapabilitiesResponse><tds:Capabilities>" + capabilities +
           "</tds:Capabilities></tds:GetCapabilitiesResponse>";
}

OperationResult OnvifCamera::GetServices(const pugi::xml_node& request, const std::string& host) {
    // An XML boolean may be written true or 1; other text leaves the capabilities out.
    const bool include = ChildText(request, "IncludeCapability") == "true" ||
                         ChildText(request, "IncludeCapability") == "1";
    // The argument is built before the call, so the capabilities text is made in either case and
    // dropped when it is not wanted.
    const auto capabilities = [include](std::string xml) {
        return include ? std::optional<std::string>(std::move(xml)) : std::nullopt;
    };
    // The namespace tells a client which service an address speaks: ver10 and ver20 of media are
    // two services, each with an address of its own here. Imaging is listed just where the camera
    // offers it, in line with GetCapabilities.
    return "<tds:GetServicesResponse>" +
           ServiceXml("http://www.onvif.org/ver10/device/wsdl",
                      ServiceAddress(host, "device_service"),
                      capabilities(DeviceCapabilitiesXml())) +
           ServiceXml("http://www.onvif.org/ver10/media/wsdl",
                      ServiceAddress(host, "media_service"), capabilities(MediaCapabilitiesXml())) +
           ServiceXml("http://www.onvif.org/ver20/media/wsdl",
                      ServiceAddress(host, "media2_service"),
                      capabilities(Media2CapabilitiesXml())) +
           ServiceXml("http://www.onvif.org/ver20/ptz/wsdl", ServiceAddress(host, "ptz_service"),
                      capabilities(PtzCapabilitiesXml())) +
           (OffersImaging() ? ServiceXml("http://www.onvif.org/ver20/imaging/wsdl",
                                         ServiceAddress(host, "imaging_service"),
                                         capabilities(ImagingCapabilitiesXml()))
                            : "") +
           "</tds:GetServicesResponse>";
}

OperationResult OnvifCamera::GetDeviceServiceCapabilities(const pugi::xml_node&,
                                                          const std::string&) {
    return "<tds:GetServiceCapabilitiesResponse>" + DeviceCapabilitiesXml() +
           "</tds:GetServiceCapabilitiesResponse>";
}

OperationResult OnvifCamera::GetMediaServiceCapabilities(const pugi::xml_node&,
                                                         const std::string&) {
    // The same text as GetServices gives with IncludeCapability, in the envelope of this
    // operation.
    return "<trt:GetServiceCapabilitiesResponse>" + MediaCapabilitiesXml() +
           "</trt:GetServiceCapabilitiesResponse>";
}

OperationResult OnvifCamera::GetSystemDateAndTime(const pugi::xml_node&, const std::string&) {
    const std::time_t now = std::time(nullptr);
    // gmtime_r writes into this local, where gmtime would use a static buffer shared between
    // threads. The time is the clock of the machine the bridge runs on, sent as UTC, so the zone
    // is UTC0 without daylight saving.
    std::tm utc{};
    gmtime_r(&now, &utc);
    return "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
           "<tt:DateTimeType>Manual</tt:DateTimeType>"
           "<tt:DaylightSavings>false</tt:DaylightSavings>"
           "<tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone><tt:UTCDateTime>" +
           DateTimeXml(utc) +
           "</tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>";
}

OperationResult OnvifCamera::GetScopes(const pugi::xml_node&, const std::string&) {
    std::string scopes;
    for (const std::string& scope : Scopes()) {
        scopes += "<tds:Scopes><tt:ScopeDef>Fixed</tt:ScopeDef>" + Element("tt:ScopeItem", scope) +
                  "</tds:Scopes>";
    }
    return "<tds:GetScopesResponse>" + scopes + "</tds:GetScopesResponse>";
}

OperationResult OnvifCamera::GetWsdlUrl(const pugi::xml_node&, const std::string&) {
    return "<tds:GetWsdlUrlResponse>" +
           Element("tds:WsdlUrl", "http://www.onvif.org/onvif/ver10/device/wsdl/devicemgmt.wsdl") +
           "</tds:GetWsdlUrlResponse>";
}

OperationResult OnvifCamera::GetHostname(const pugi::xml_node&, const std::string&) {
    // The name given is that of the camera in the configuration, not the host name of the machine,
    // so cameras on one bridge differ here.
    return "<tds:GetHostnameResponse><tds:HostnameInformation><tt:FromDHCP>false</tt:FromDHCP>" +
           Element("tt:Name", config_.name) +
           "</tds:HostnameInformation></tds:GetHostnameResponse>";
}

OperationResult OnvifCamera::GetEndpointReference(const pugi::xml_node&, const std::string&) {
    return "<tds:GetEndpointReferenceResponse>" + Element("tds:GUID", endpoint_) +
           "</tds:GetEndpointReferenceResponse>";
}

namespace {

// The video source configuration and the video encoder configuration (a nominal description
// of the stream at stream_uri, by which clients pick a profile), as `element`.
std::string VideoSourceConfigurationXml(const char* element) {
    // The caller chooses the element name, since the same body stands in a profile and in lists of
    // two services under different names. The bounds of 1920 by 1080 match the encoder's
    // resolution and GetVideoSources; change them together.
    return std::string("<") + element + " token=\"" + kVideoSourceConfigurationToken +
           "\"><tt:Name>video source</tt:Name><tt:UseCount>1</tt:UseCount><tt:SourceToken>" +
           kVideoSourceToken +
           "</tt:SourceToken><tt:Bounds x=\"0\" y=\"0\" width=\"1920\" height=\"1080\"/></" +
           element + ">";
}

std::string VideoEncoderConfigurationXml(const char* element) {
    // The values are constants, not read from the stream. The rate of 25, the bit rate of 4096 and
    // the size stand again in VideoEncoder2ConfigurationXml, and the two must agree, as both carry
    // the same token. The zero multicast address and port go with RTPMulticast being false in the
    // capabilities.
    return std::string("<") + element + " token=\"" + kVideoEncoderConfigurationToken +
           "\"><tt:Name>video encoder</tt:Name><tt:UseCount>1</tt:UseCount>"
           "<tt:Encoding>H264</tt:Encoding>"
           "<tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080</tt:Height></tt:Resolution>"
           "<tt:Quality>5</tt:Quality>"
           "<tt:RateControl><tt:FrameRateLimit>25</tt:FrameRateLimit>"
           "<tt:EncodingInterval>1</tt:EncodingInterval><tt:BitrateLimit>4096</tt:BitrateLimit>"
           "</tt:RateControl>"
           "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0"
           "</tt:IPv4Address></tt:Address><tt:Port>0</tt:Port><tt:TTL>0</tt:TTL>"
           "<tt:AutoStart>false</tt:AutoStart></tt:Multicast>"
           "<tt:SessionTimeout>PT60S</tt:SessionTimeout></" +
           element + ">";
}

// The same encoder in the form of the second media service (its elements in another order).
std::string VideoEncoder2ConfigurationXml(const char* element) {
    // Here GovLength and Profile are attributes, Quality comes after RateControl, and the encoding
    // interval, multicast and session timeout are left out. Element order matters to clients that
    // validate against the schema, so the two forms cannot be merged by changing the element name.
    return std::string("<") + element + " token=\"" + kVideoEncoderConfigurationToken +
           "\" GovLength=\"25\" Profile=\"Main\"><tt:Name>video encoder</tt:Name>"
           "<tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding>"
           "<tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080</tt:Height></tt:Resolution>"
           "<tt:RateControl ConstantBitRate=\"false\"><tt:FrameRateLimit>25</tt:FrameRateLimit>"
           "<tt:BitrateLimit>4096</tt:BitrateLimit></tt:RateControl><tt:Quality>5</tt:Quality></" +
           element + ">";
}

std::string MediaUriXml(const std::string& uri) {
    // Element escapes the URI, which matters for one with a query string: a bare & would make the
    // answer invalid XML. The two false flags and the zero timeout tell the client that the URI
    // does not expire.
    return "<trt:MediaUri>" + Element("tt:Uri", uri) +
           "<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
           "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot><tt:Timeout>PT0S</tt:Timeout>"
           "</trt:MediaUri>";
}

SoapFault NoProfile() {
    // A sender fault, since the request names something that is not there; an empty stream_uri
    // gives a receiver fault instead.
    return SenderFault({"ter:InvalidArgVal", "ter:NoProfile"}, "no such profile");
}

SoapFault NoConfiguration() {
    return SenderFault({"ter:InvalidArgVal", "ter:NoConfig"}, "no such configuration");
}

// A ProfileToken or ConfigurationToken that is given must name the one there is.
bool NamesOrOmits(const pugi::xml_node& request, const char* element, const char* token) {
    // An element that is present but empty is not the same as one left out: its text differs from
    // the token, so it is refused.
    return !Child(request, element) || ChildText(request, element) == token;
}

}  // namespace

// The one profile: the video source and encoder configurations and the PTZ configuration.
std::string OnvifCamera::ProfileXml(const char* element) const {
    // The fixed attribute says that the profile cannot be deleted. std::string starts the sum
    // because two character pointers cannot be added. The token goes in without escaping, so
    // kProfileToken must have no characters special to XML; the camera's name is free of that rule
    // because it is escaped.
    return std::string("<") + element + " token=\"" + kProfileToken +
           "\" fixed=\"true\"><tt:Name>" + XmlEscape(config_.name) + "</tt:Name>" +
           VideoSourceConfigurationXml("tt:VideoSourceConfiguration") +
           VideoEncoderConfigurationXml("tt:VideoEncoderConfiguration") +
           ConfigurationXml("tt:PTZConfiguration") + "</" + element + ">";
}

OperationResult OnvifCamera::GetProfiles(const pugi::xml_node&, const std::string&) {
    return "<trt:GetProfilesResponse>" + ProfileXml("trt:Profiles") + "</trt:GetProfilesResponse>";
}

OperationResult OnvifCamera::GetProfile(const pugi::xml_node& request, const std::string&) {
    // The token must match here, with no exception for one left out as in NamesOrOmits.
    if (ChildText(request, "ProfileToken") != kProfileToken) {
        return SenderFault({"ter:InvalidArgVal", "ter:NoProfile"}, "no such profile");
    }
    return "<trt:GetProfileResponse>" + ProfileXml("trt:Profile") + "</trt:GetProfileResponse>";
}

OperationResult OnvifCamera::GetVideoSources(const pugi::xml_node&, const std::string&) {
    // The token is the one that VideoSourceConfigurationXml gives as SourceToken, which lets a
    // client join the two.
    return std::string("<trt:GetVideoSourcesResponse><trt:VideoSources token=\"") +
           kVideoSourceToken +
           "\"><tt:Framerate>25</tt:Framerate><tt:Resolution><tt:Width>1920</tt:Width>"
           "<tt:Height>1080</tt:Height></tt:Resolution></trt:VideoSources>"
           "</trt:GetVideoSourcesResponse>";
}

OperationResult OnvifCamera::GetStreamUri(const pugi::xml_node& request, const std::string&) {
    if (ChildText(request, "ProfileToken") != kProfileToken) {
        return SenderFault({"ter:InvalidArgVal", "ter:NoProfile"}, "no such profile");
    }
    // Tested after the profile, so a wrong token is reported before a missing stream. stream_uri
    // may be absent from the configuration, and this is where a client learns of it.
    if (config_.streamUri.empty()) {
        return ReceiverFault({"ter:Action", "ter:NoSource"},
                             "no stream_uri is configured for this camera");
    }
    // Of the request just the profile is read, so one URI answers whatever transport the client
    // asks for.
    return "<trt:GetStreamUriResponse>" + MediaUriXml(config_.streamUri) +
           "</trt:GetStreamUriResponse>";
}

OperationResult OnvifCamera::GetSnapshotUri(const pugi::xml_node& request, const std::string&) {
    if (ChildText(request, "ProfileToken") != kProfileToken) {
        return NoProfile();
    }
    // The same condition sets SnapshotUri in the capabilities of both media services; keep them
    // alike.
    if (config_.snapshotUri.empty()) {
        return ReceiverFault({"ter:Action", "ter:NoSource"},
                             "no snapshot_uri is configured for this camera");
    }
    return "<trt:GetSnapshotUriResponse>" + MediaUriXml(config_.snapshotUri) +
           "</trt:GetSnapshotUriResponse>";
}

// The configurations of the one profile: each list has one, which every profile may use.
OperationResult OnvifCamera::GetVideoSourceConfigurations(const pugi::xml_node&,
                                                          const std::string&) {
    // Lists use the plural element Configurations, the operation for one configuration the
    // singular.
    return "<trt:GetVideoSourceConfigurationsResponse>" +
           VideoSourceConfigurationXml("trt:Configurations") +
           "</trt:GetVideoSourceConfigurationsResponse>";
}

OperationResult OnvifCamera::GetVideoSourceConfiguration(const pugi::xml_node& request,
                                                         const std::string&) {
    // Each kind of configuration accepts its own token: the encoder's token given here is answered
    // with NoConfig.
    if (ChildText(request, "ConfigurationToken") != kVideoSourceConfigurationToken) {
        return NoConfiguration();
    }
    return "<trt:GetVideoSourceConfigurationResponse>" +
           VideoSourceConfigurationXml("trt:Configuration") +
           "</trt:GetVideoSourceConfigurationResponse>";
}

OperationResult OnvifCamera::GetVideoEncoderConfigurations(const pugi::xml_node&,
                                                           const std::string&) {
    return "<trt:GetVideoEncoderConfigurationsResponse>" +
           VideoEncoderConfigurationXml("trt:Configurations") +
           "</trt:GetVideoEncoderConfigurationsResponse>";
}

OperationResult OnvifCamera::GetVideoEncoderConfiguration(const pugi::xml_node& request,
                                                          const std::string&) {
    if (ChildText(request, "ConfigurationToken") != kVideoEncoderConfigurationToken) {
        return NoConfiguration();
    }
    return "<trt:GetVideoEncoderConfigurationResponse>" +
           VideoEncoderConfigurationXml("trt:Configuration") +
           "</trt:GetVideoEncoderConfigurationResponse>";
}

OperationResult OnvifCamera::GetCompatibleVideoSourceConfigurations(const pugi::xml_node& request,
                                                                    const std::string&) {
    // The answer does not depend on the profile, but an unknown one is still refused, so a client
    // with a wrong token learns of it here.
    if (ChildText(request, "ProfileToken") != kProfileToken) {
        return NoProfile();
    }
    return "<trt:GetCompatibleVideoSourceConfigurationsResponse>" +
           VideoSourceConfigurationXml("trt:Configurations") +
           "</trt:GetCompatibleVideoSourceConfigurationsResponse>";
}

OperationResult OnvifCamera::GetCompatibleVideoEncoderConfigurations(const pugi::xml_node& request,
                                                                     const std::string&) {
    if (ChildText(request, "ProfileToken") != kProfileToken) {
        return NoProfile();
    }
    return "<trt:GetCompatibleVideoEncoderConfigurationsResponse>" +
           VideoEncoderConfigurationXml("trt:Configurations") +
           "</trt:GetCompatibleVideoEncoderConfigurationsResponse>";
}

// The second media service: the same profile, its configurations by kind.
std::string OnvifCamera::Media2CapabilitiesXml() const {
    // ConfigurationsSupported names the three kinds that Media2GetProfiles puts into its profile;
    // a kind added there belongs here too. SnapshotUri follows the configuration as in
    // MediaCapabilitiesXml.
    return "<tr2:Capabilities SnapshotUri=\"" + BooleanText(!config_.snapshotUri.empty()) +
           "\" Rotation=\"false\" VideoSourceMode=\"false\" OSD=\"false\" Mask=\"false\""
           " SourceMask=\"false\"><tr2:ProfileCapabilities MaximumNumberOfProfiles=\"1\""
           " ConfigurationsSupported=\"VideoSource VideoEncoder PTZ\"/>"
           "<tr2:StreamingCapabilities RTSPStreaming=\"true\" RTPMulticast=\"false\""
           " RTP_RTSP_TCP=\"true\" NonAggregateControl=\"false\" AutoStartMulticast=\"false\"/>"
           "</tr2:Capabilities>";
}

OperationResult OnvifCamera::GetMedia2ServiceCapabilities(const pugi::xml_node&,
                                                          const std::string&) {
    return "<tr2:GetServiceCapabilitiesResponse>" + Media2CapabilitiesXml() +
           "</tr2:GetServiceCapabilitiesResponse>";
}

OperationResult OnvifCamera::Media2GetProfiles(const pugi::xml_node& request, const std::string&) {
    // The token is optional: without it the answer lists the profiles there are, which is the same
    // single one.
    if (!NamesOrOmits(request, "Token", kProfileToken)) {
        return NoProfile();
    }
    // Built here and not by ProfileXml because the form differs: the name is in the service's own
    // namespace, and the configurations sit together inside one Configurations element.
    // kProfileToken is wrapped in std::string since a literal and a character pointer cannot be
    // added.
    return "<tr2:GetProfilesResponse><tr2:Profiles token=\"" + std::string(kProfileToken) +
           "\" fixed=\"true\">" + Element("tr2:Name", config_.name) + "<tr2:Configurations>" +
           VideoSourceConfigurationXml("tr2:VideoSource") +
           VideoEncoder2ConfigurationXml("tr2:VideoEncoder") + ConfigurationXml("tr2:PTZ") +
           "</tr2:Configurations></tr2:Profiles></tr2:GetProfilesResponse>";
}

OperationResult OnvifCamera::Media2GetStreamUri(const pugi::xml_node& request, const std::string&) {
    if (ChildText(request, "ProfileToken") != kProfileToken) {
        return NoProfile();
    }
    if (config_.streamUri.empty()) {
        return ReceiverFault({"ter:Action", "ter:NoSource"},
                             "no stream_uri is configured for this camera");
    }
    // The URI stands directly in the answer here, without the MediaUri element and expiry flags of
    // the first service.
    return "<tr2:GetStreamUriResponse>" + Element("tr2:Uri", config_.streamUri) +
           "</tr2:GetStreamUriResponse>";
}

OperationResult OnvifCamera::Media2GetSnapshotUri(const pugi::xml_node& request,
                                                  const std::string&) {
    if (ChildText(request, "ProfileToken") != kProfileToken) {
        return NoProfile();
    }
    if (config_.snapshotUri.empty()) {
        return ReceiverFault({"ter:Action", "ter:NoSource"},
                             "no snapshot_uri is configured for this camera");
    }
    return "<tr2:GetSnapshotUriResponse>" + Element("tr2:Uri", config_.snapshotUri) +
           "</tr2:GetSnapshotUriResponse>";
}

OperationResult OnvifCamera::Media2GetVideoSourceConfigurations(const pugi::xml_node& request,
                                                                const std::string&) {
    // Both tokens are optional, and the profile is tested first, so with both wrong the fault is
    // NoProfile. A request that passes gets the one configuration, as there is nothing to narrow
    // down.
    if (!NamesOrOmits(request, "ProfileToken", kProfileToken)) {
        return NoProfile();
    }
    if (!NamesOrOmits(request, "ConfigurationToken", kVideoSourceConfigurationToken)) {
        return NoConfiguration();
    }
    return "<tr2:GetVideoSourceConfigurationsResponse>" +
           VideoSourceConfigurationXml("tr2:Configurations") +
           "</tr2:GetVideoSourceConfigurationsResponse>";
}

OperationResult OnvifCamera::Media2GetVideoEncoderConfigurations(const pugi::xml_node& request,
                                                                 const std::string&) {
    if (!NamesOrOmits(request, "ProfileToken", kProfileToken)) {
        return NoProfile();
    }
    if (!NamesOrOmits(request, "ConfigurationToken", kVideoEncoderConfigurationToken)) {
        return NoConfiguration();
    }
    // The form of the second service is needed here, so that it matches the encoder in
    // Media2GetProfiles.
    return "<tr2:GetVideoEncoderConfigurationsResponse>" +
           VideoEncoder2ConfigurationXml("tr2:Configurations") +
           "</tr2:GetVideoEncoderConfigurationsResponse>";
}

}  // namespace velandrix::bridge
