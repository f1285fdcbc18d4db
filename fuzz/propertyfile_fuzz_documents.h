// Property-file documents shared by the seed writers of the simple XML parser and property-file fuzzers:
// every value type, nested objects and sub-objects, empty elements, comments and a declaration.
#pragma once

#include <cstddef>
#include <string>

inline size_t FuzzPropertyDocumentCount()
{
    return 3;
}

inline std::string FuzzPropertyDocument(size_t index)
{
    switch (index)
    {
    case 0:
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<!-- every value type -->\n"
               "<object name=\"root\" type=\"CRoot\">\n"
               "  <value name=\"i\" type=\"int\">-42</value>\n"
               "  <value name=\"f\" type=\"float\">3.25</value>\n"
               "  <value name=\"s\" type=\"string\">hello world</value>\n"
               "  <value name=\"v2\" type=\"vec2\">1,2</value>\n"
               "  <value name=\"v\" type=\"vec\">1,2,3</value>\n"
               "  <value name=\"v4\" type=\"vec4\">1,2,3,4</value>\n"
               "  <value name=\"m\" type=\"mat\">1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1</value>\n"
               "  <value name=\"vi\" type=\"vec_int\">1,-2,3</value>\n"
               "  <value name=\"vf\" type=\"vec_float\">0.5,1.5</value>\n"
               "  <value name=\"vb\" type=\"vec_byte\">1,2,255</value>\n"
               "  <value name=\"id\" type=\"objectid\">12345</value>\n"
               "  <value name=\"ev\" type=\"vec_events\">1,2,3,4</value>\n"
               "</object>\n";
    case 1:
        return "<object name=\"a\" type=\"A\"><subobject name=\"b\"><object name=\"c\"/>"
               "<value name=\"x\" type=\"int\"/></subobject><other attr=\"1\" more=\"two\">text</other></object>";
    default:
        return "<?pi stuff?><root><object name=\"deep\"><object name=\"deeper\"><object name=\"deepest\">"
               "<value name=\"n\" type=\"float\">-1e-3</value></object></object></object></root>";
    }
}
