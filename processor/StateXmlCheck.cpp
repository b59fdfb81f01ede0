#include "StateXmlCheck.h"

#include <juce_core/juce_core.h>

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
struct Reading
{
    XML_Parser parser = nullptr;
    int depth = 0;
    bool refused = false;
};

void refuse (void* userData)
{
    auto& reading = *static_cast<Reading*> (userData);
    reading.refused = true;
    XML_StopParser (reading.parser, XML_FALSE);
}
} // namespace

bool StateXmlCheck::accepts (const void* data, int sizeInBytes)
{
    // The framing getXmlFromBinary reads: magic, little-endian length, text.
    if (data == nullptr || sizeInBytes <= 8 || std::memcmp (data, "VC2!", 4) != 0)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return false;

    const auto* text = bytes + 8;
    const auto textBytes = std::min (sizeInBytes - 8, length);

    // JUCE's reader stops at the first zero byte, expat reads on (and takes
    // zeros among the first bytes, or after a byte-order mark, for UTF-16).
    // Without one, both read the same bytes.
    if (std::memchr (text, 0, static_cast<size_t> (textBytes)) != nullptr)
        return false;

    // UTF-8 whatever the declaration names, as JUCE reads it.
    const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"), XML_ParserFree);
    if (parser == nullptr)
        return false;

    Reading reading;
    reading.parser = parser.get();
    XML_SetUserData (parser.get(), &reading);

    // No doctype, so no entity is ever declared or expanded and nothing
    // external is ever loaded.
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetStartDoctypeDeclHandler (parser.get(), [] (void* r, const XML_Char*, const XML_Char*, const XML_Char*, int) { refuse (r); });
    XML_SetProcessingInstructionHandler (parser.get(), [] (void* r, const XML_Char*, const XML_Char*) { refuse (r); });
    XML_SetElementHandler (
        parser.get(),
        [] (void* r, const XML_Char*, const XML_Char**)
        {
            if (++static_cast<Reading*> (r)->depth > maxDepth)
                refuse (r);
        },
        [] (void* r, const XML_Char*) { --static_cast<Reading*> (r)->depth; });

    return XML_Parse (parser.get(), text, textBytes, XML_TRUE) == XML_STATUS_OK && ! reading.refused;
}
