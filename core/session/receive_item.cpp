#include "core/session/receive_item.h"

namespace tidewire::session {

Json to_json(const ReceiveItem& item) {
    Json out = Json::object();
    out["data"] = item.data;
    out["frameId"] = item.frame_id;
    out["frameEnd"] = item.frame_end;
    out["frames"] = item.frames;
    out["generation"] = item.generation;
    out["idle"] = item.idle;
    return out;
}

Json to_json(const ReceiveItems& items) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(to_json(item));
    return out;
}

}  // namespace tidewire::session
