#pragma once
// Opcodes as the servers of the local network see them: the client commands
// they read and the server messages they write, on the chat and the contact
// connection. The hello, key reply and keep-alive come from the shared
// connection mechanics (Opcode::Hello, Opcode::KeyReply, Opcode::KeepAlive).

#include "protocol/CFrameSession.h"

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

// Commands a client sends on the contact connection.
namespace ContactCmd {
inline constexpr std::uint8_t SignIn = 0xBA, AddContact = 0x55, RemoveContact = 0x58,
                              DenyContactRequest = 0x57, SetStatus = 0x31, PictureChanged = 0x84,
                              RequestStatusHistory = 0x95, RequestContactStates = 0x9E;
} // namespace ContactCmd

// Messages the contact server sends.
namespace ContactMsg {
inline constexpr std::uint8_t ContactRequestDenied = 0x57, ContactListFull = 0x61,
                              ContactRequestReceived = 0x62, ContactAddFailed = 0x63,
                              ContactStatus = 0x66, ContactPicture = 0x84,
                              OwnPictureChanged = 0x86, ContactRemoved = 0x93,
                              StatusHistory = 0x95, LoggedInElsewhere = 0xA1,
                              CmLoginAccepted = 0xBA, ContactOnlineEx = 0xBB,
                              ContactOffline = 0xBC, ContactListChanged = 0xBE;
} // namespace ContactMsg
