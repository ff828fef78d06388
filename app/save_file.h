// The one save routine behind save_binary_file, save_text_file and
// wave_export_csv: ask the host where to save (dialog, browser download or the
// TIDEWIRE_SAVE_DIR folder), then write the whole content.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/common/result.h"

namespace tidewire::app {

struct SaveRequest {
    std::string filename;  // suggested bare file name
    std::string content;   // bytes to write
};

// File-type filter offered by the dialog: the suggested name's extension in
// lower case; empty when the name has no extension.
std::string save_filter_extension(const std::string& filename);
// The filter's label for an extension: "(*.png)".
std::string save_filter_label(const std::string& extension);

// How the host completes a save. Answers true when saved, false when the user
// cancelled, or an error text (which becomes `error.save`).
using SaveHandler = std::function<Result<bool>(const SaveRequest&)>;

// Saves through `host` unless TIDEWIRE_SAVE_DIR is set, in which case the file
// is written into that folder under its suggested name without asking.
Result<bool> save_with_dialog(const SaveHandler& host, const SaveRequest& request);

// Writes `content` to `path`, creating or replacing it. Error text on failure.
std::optional<std::string> write_whole_file(const std::string& path, const std::string& content);

}  // namespace tidewire::app
