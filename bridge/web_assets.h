// The operator page's files (bridge/web/), embedded at build time (cmake/EmbedFiles.cmake), so
// that the bridge serves the page with nothing from outside it.
#ifndef VELANDRIX_BRIDGE_WEB_ASSETS_H
#define VELANDRIX_BRIDGE_WEB_ASSETS_H

#include <cstddef>

namespace velandrix::bridge {

struct WebAsset {
    const char* name;  // the file's name, as "index.html"
    const unsigned char* data;
    std::size_t size;
};

extern const WebAsset kWebAssets[];
extern const std::size_t kWebAssetCount;

}  // namespace velandrix::bridge

#endif
