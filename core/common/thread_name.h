// Names the calling thread (visible in debuggers, `top -H` and crash logs).
#pragma once

#include <pthread.h>

#include <string>

namespace tidewire {

inline void set_thread_name(const std::string& name) {
    // Linux limits thread names to 15 characters plus the terminator.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace tidewire
