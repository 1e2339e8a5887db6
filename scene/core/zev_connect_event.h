#pragma once

// What both owners of a link change hear, source owner first.

class ZevProperty;

enum ZevConnectEventType : int {
    eZevConnectRequest = 0, // may be refused
    eZevConnecting = 1,
    eZevConnected = 2,
    eZevDisconnectRequest = 3, // may be refused
    eZevDisconnecting = 4,
    eZevDisconnected = 5,
};

enum ZevConnectEventDirection : int {
    // Asked on the destination: a source is added or removed.
    eZevConnectEventSrc = 0,
    // Asked on the source: a destination is added or removed.
    eZevConnectEventDst = 1,
};

struct ZevConnectEvent {
    int type;
    int direction;
    ZevProperty* source;
    ZevProperty* destination;
};
