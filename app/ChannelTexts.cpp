/*
 * Looks up a catalogue text id for each obstacle kind and fills the obstacle's path into the
 * text's "%s" placeholder. A kind with no entry in the table gives an empty string.
 * ChannelUnusableText wraps that text in a further catalogue message.
 */
#include "app/ChannelTexts.h"

#include <map>

#include "app/TextCatalogue.h"

std::string ChannelObstacleText(const cdi::ChannelObstacle& in)
{
    using Kind = cdi::ChannelObstacle::Kind;
    static const std::map<Kind, int> kTexts = {{Kind::FolderMissing, 32986},     {Kind::NotAFolder, 32987},
                                               {Kind::FolderNotWritable, 32988}, {Kind::NameTooLong, 32993},
                                               {Kind::NameTaken, 32989},         {Kind::ListenFailed, 32990},
                                               {Kind::LockUnavailable, 32991}};
    const auto it = kTexts.find(in.kind);
    if (it == kTexts.end())
        return {};
    if (in.kind == Kind::LockUnavailable)
        return TextWithValues(LoadCatalogueText(it->second), "%s", {in.path, in.otherPath});
    return TextWithValue(LoadCatalogueText(it->second), "%s", in.path);
}

std::string ChannelUnusableText(const cdi::ChannelObstacle& in)
{
    return TextWithValue(LoadCatalogueText(32985), "%s", ChannelObstacleText(in));
}

std::string ProjectGoneAtStartText(const std::string& path)
{
    return TextWithValue(LoadCatalogueText(32999), "%s", path);
}
