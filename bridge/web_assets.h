// The operator page's files, embedded at build time (bridge/web/EmbedWebAssets.cmake), so that
// the bridge serves the page with nothing from outside it.
#ifndef VELANDRIX_BRIDGE_WEB_ASSETS_H
#define VELANDRIX_BRIDGE_WEB_ASSETS_H

#include <cstddef>

namespace velandrix::bridge {

struct WebAsset {
    const char* path;  // "/" for index.html, "/NAME" for the others
    const char* type;
    const unsigned char* data;
    std::size_t size;
};

extern const WebAsset kWebAssets[];
extern const std::size_t kWebAssetCount;

}  // namespace velandrix::bridge

#endif
