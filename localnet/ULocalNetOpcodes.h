#pragma once
// Opcodes as the chat server of the local network sees them: the client
// commands it reads and the server messages it writes. The hello, key reply and keep-alive come from the shared
// connection mechanics (Opcode::Hello, Opcode::KeyReply, Opcode::KeepAlive).

#include "protocol/CFrameSession.h"
#include "protocol/CKivoraCMClient.h"

#include <cstdint>

// Commands a client sends on the chat connection.
namespace ChatCmd {
inline constexpr std::uint8_t SignIn = 0xBF, SetVisibility = 0x69, Ping = 0x52, JoinRoom = 0x17,
                              LeaveRoom = 0x87, RoomPost = 0x15, RoomAction = 0x16,
                              PrivateMessage = 0x68, TypingState = 0x71, RequestProfile = 0x92,
                              RequestLastOnline = 0xA0, ContactListLoaded = 0xBA;
} // namespace ChatCmd

// Messages the chat server sends.
namespace ChatMsg {
inline constexpr std::uint8_t LoginAccepted = 0x10, RoomUserJoined = 0x12, RoomUserLeft = 0x13,
                              RoomJoined = 0x14, RoomPostReceived = 0x15,
                              RoomActionReceived = 0x16, RoomUserStatus = 0x31,
                              PingReply = 0x52, ContactOnline = 0x64, ContactOffline = 0x65,
                              ContactStatus = 0x66, PrivateMessageReceived = 0x68,
                              TypingState = 0x71, OfflineMessage = 0x82, ContactPicture = 0x84,
                              ContactPictures = 0x85, ProfileInfo = 0x92, RoomRights = 0x9C,
                              LastOnlineTimes = 0xA0, LoggedInElsewhere = 0xA1,
                              RoomUserLevels = 0xA8, RoomFull = 0xB8;
} // namespace ChatMsg

// The contact connection's commands and messages are CmOpcode, shared with
// the contact client.
