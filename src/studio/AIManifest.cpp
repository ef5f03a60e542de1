#include "studio/AIManifest.h"

#include "base/JsonMapping.h"

namespace scribolta::studio {

// The engine's archive is left unpinned: its digest and size could not be
// taken from the release yet, and an unpinned file is never downloaded.
const std::string_view aiManifestJSON = R"({
  "runtime": {
    "url": "https://github.com/ggml-org/llama.cpp/releases/download/b11867/llama-b11867-bin-ubuntu-x64.tar.gz",
    "sha256": "",
    "bytes": 0
  },
  "model": {
    "url": "https://huggingface.co/Qwen/Qwen3-4B-GGUF/resolve/bc640142c66e1fdd12af0bd68f40445458f3869b/Qwen3-4B-Q4_K_M.gguf",
    "sha256": "7485fe6f11af29433bc51cab58009521f205840f5b4ae3a32fa7f92e8534fdf5",
    "bytes": 2497280256
  },
  "modelName": "Qwen3-4B Q4_K_M",
  "runtimeVersion": "b11867"
})";

Result<AIManifest> parseAIManifest(std::string_view text) {
    return json::decode<AIManifest>(text);
}

}  // namespace scribolta::studio
