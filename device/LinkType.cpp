/*
 * Holds the process-wide link choice in an atomic, UART until set.
 */
#include "device/LinkType.h"

#include <atomic>

namespace {
std::atomic<LinkType> g_linkType{LinkUart};
}

LinkType linkType()
{
    return g_linkType.load();
}

void setLinkType(LinkType type)
{
    g_linkType.store(type);
}
