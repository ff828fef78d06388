// Files the serve host hands to the browser as downloads: a save request puts
// the content here under a random id, the page fetches /download/<id> once.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tidewire::web {

struct Download {
    std::string filename;
    std::string content;
};

class DownloadStore {
public:
    // Keeps at most a few pending downloads; the oldest is dropped first.
    std::string add(Download download);
    // Removes and returns the download (each is fetched once).
    std::optional<Download> take(const std::string& id);

private:
    std::mutex mutex_;
    std::map<std::string, Download> pending_;
    std::map<unsigned long, std::string> order_;
    unsigned long next_ = 0;
};

}  // namespace tidewire::web
