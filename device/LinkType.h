#pragma once

// Which link the device jobs use: one choice for the whole process, set by the
// front end before each connect and read by every link-dependent step.
enum LinkType { LinkUart = 1, LinkUsb = 2 };

LinkType linkType();
void setLinkType(LinkType type);
