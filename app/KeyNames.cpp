#include "app/KeyNames.h"

std::string StringReplaceAll(std::string source, std::string oldText, std::string newText)
{
    if (source.empty() || newText.empty())
        return {};
    std::string result = std::move(source);
    if (oldText.empty())
        return result;
    if (newText.find(oldText) != std::string::npos) {
        // Searching from the beginning again would never end here: replace
        // left to right in one pass instead.
        std::size_t at = 0;
        while ((at = result.find(oldText, at)) != std::string::npos) {
            result.replace(at, oldText.size(), newText);
            at += newText.size();
        }
        return result;
    }
    for (;;) {
        const std::size_t at = result.find(oldText);
        if (at == std::string::npos)
            break;
        result.erase(at, oldText.size());
        result.insert(at, newText);
    }
    return result;
}
