#pragma once

// JUCE's XML reader trusts its text: it reads past the end of text that stops
// inside a reference or is not UTF-8, loops for ever on some processing
// instructions and recurses once per nesting level. A saved state comes from a
// project file that may be damaged, so expat, a strict parser made for
// untrusted input, reads the text first and JUCE's reader only sees what it
// accepted.
class StateXmlCheck
{
public:
    // True when the block is framed as AudioProcessor::copyXmlToBinary frames
    // it and the text getXmlFromBinary would parse is well-formed UTF-8 XML
    // without a zero byte, a doctype declaration, a processing instruction or
    // elements nested deeper than maxDepth. Allocates: never on the audio thread.
    static bool accepts (const void* data, int sizeInBytes);

private:
    // Our state nests two deep.
    static constexpr int maxDepth = 64;
};
