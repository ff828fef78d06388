/*
 * Checks that an extension becomes a glob pattern matching it in either letter case, with the
 * special characters [ and * bracketed as literals.
 */
#include "shell/gtk/save_dialog.h"

#include <gtest/gtest.h>

using tidewire::shell::case_insensitive_pattern;

TEST(SaveDialogFilter, PatternMatchesTheExtensionInAnyCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"png", "*.[pP][nN][gG]"},
        {"mp4", "*.[mM][pP]4"},
        {"a[b", "*.[aA][[][bB]"},
        {"x*", "*.[xX][*]"},
    };
    for (const auto& [ext, pattern] : cases) EXPECT_EQ(case_insensitive_pattern(ext), pattern) << ext;
}
