#pragma once

// The browser side's script classes, registered in their place of the framework's order
// ("htmlDocument", "htmlElement", "htmlElementCollection", "htmlDOMNode", "htmlFrameElement",
// "htmlStyle"; the table classes follow with the tables).
void RegisterHtmlClasses();
