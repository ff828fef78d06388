/*
 * Gives a channel its defaults from its zero-based index: one of eight colours, repeating from
 * index 8, and a one-based name.
 */
#include "core/wave/channel.h"

namespace tidewire::wave {

const char* default_channel_color(std::size_t index) {
    static constexpr const char* kColors[8] = {"#2784cc", "#dc5959", "#31975c", "#b08024",
                                               "#a66bc2", "#23978f", "#c87536", "#c75995"};
    return kColors[index % 8];
}

std::string default_channel_name(std::size_t index) { return "CH" + std::to_string(index + 1); }

}  // namespace tidewire::wave
