/*
 * Names the one-byte opcodes that travel in the ninth byte of each chat frame, split by direction:
 * ChatMsg for what the server sends and ChatCmd for what a client sends. A receiver keys its frame
 * dispatcher on these values, so it has to use the namespace of the direction it reads, because
 * the two sets share many values. Within each namespace no value repeats, and every value fits the
 * uint8_t opcode byte.
 */
#pragma once
// Opcodes of the chat connection: the messages the chat server sends and the
// commands a client sends. The client and the local network's chat server both
// read them from here. The hello, key reply and keep-alive are the shared
// connection mechanics' own (Opcode in CFrameSession.h).

#include <cstdint>

// Server messages of the chat connection.
namespace ChatMsg {
// Several messages use the same value as the command they answer or mirror. CreateRoom and
// RoomCreated are both 0x97, Ping and PingReply are both 0x52, and AcceptFile and
// FileReceiveConnect are both 0xBC, so the value alone does not tell which side wrote a frame. A
// new message needs a value not yet used in ChatMsg: a dispatcher holds one handler per opcode,
// and a second registration replaces the first.
inline constexpr std::uint8_t LoginAccepted = 0x10, ServerSettings = 0x11, RoomUserJoined = 0x12,
                              RoomUserLeft = 0x13, RoomJoined = 0x14, RoomPostReceived = 0x15,
                              RoomActionReceived = 0x16, ServerPoke = 0x19,
                              ServerMaintenance = 0x20, UserBanned = 0x21, UserKicked = 0x22,
                              RoomUserStatus = 0x31, VoiceServerSet = 0x32, RoomNotice = 0x37,
                              ServerSignalB = 0x42, ServerSignalP = 0x50, VoiceServerChanged = 0x51,
                              PingReply = 0x52, ContactRequestDenied = 0x57, ContactListFull = 0x61,
                              ContactRequestReceived = 0x62, ContactAddFailed = 0x63,
                              ContactOnline = 0x64, ContactOffline = 0x65, ContactStatus = 0x66,
                              ContactList = 0x67, PrivateMessageReceived = 0x68, TypingState = 0x71,
                              CallRequested = 0x72, CallAnswered = 0x73, CallDeclined = 0x74,
                              CallEnded = 0x75, CallConnectInfo = 0x76, CallFailed = 0x77,
                              FileOffered = 0x78, FileRejected = 0x79, FileFailed = 0x81,
                              OfflineMessage = 0x82, FileCancelled = 0x83, ContactPicture = 0x84,
                              ContactPictures = 0x85, OwnPictureChanged = 0x86, ProfileInfo = 0x92,
                              ContactRemoved = 0x93, StatusHistory = 0x95, RoomExists = 0x96,
                              RoomCreated = 0x97, RoomInvitation = 0x98, KickedFromRoom = 0x99,
                              RoomPrivateDenied = 0x9B, RoomRights = 0x9C, RoomPrivacy = 0x9F,
                              LastOnlineTimes = 0xA0, LoggedInElsewhere = 0xA1,
                              UpdateAvailable = 0xA5, RoomUserLevels = 0xA8, RoomUserLevel = 0xA9,
                              BanList = 0xAA, ModeratorList = 0xAD, ModeratorAdded = 0xAF,
                              ModeratorRemoved = 0xB1, VoiceBanList = 0xB2, VoiceBanned = 0xB5,
                              VoiceUnbanned = 0xB6, RoomRating = 0xB7, RoomFull = 0xB8,
                              ModerationLog = 0xBB, FileReceiveConnect = 0xBC,
                              FileSendConnect = 0xBD;
} // namespace ChatMsg

// Client commands of the chat connection.
namespace ChatCmd {
// A command that shares its value with a ChatMsg entry, such as SendPrivateMessage and
// PrivateMessageReceived at 0x68, means something different in each direction. Renumbering one
// side changes only that direction, and the local chat server, which reads this header too,
// changes with the client.
inline constexpr std::uint8_t SignIn = 0xBF, SetVisibility = 0x69, Ping = 0x52, JoinRoom = 0x17,
                              LeaveRoom = 0x87, SendRoomPost = 0x15, SendRoomAction = 0x16,
                              GotoUser = 0xA7, CreateRoom = 0x97, InviteToRoom = 0x98,
                              KickFromRoom = 0x99, SetRoomPublic = 0x9D, SetRoomPrivate = 0x9E,
                              SetRoomRating = 0xB7, RequestBanList = 0xAA, RoomBan = 0xAB,
                              RoomUnban = 0xAC, RequestModeratorList = 0xAD, AddModerator = 0xAE,
                              RemoveModerator = 0xB0, RequestVoiceBanList = 0xB2, VoiceBan = 0xB3,
                              VoiceUnban = 0xB4, RequestModerationLog = 0xBB, BanUser = 0x21,
                              UnbanUser = 0x41, IpBanUser = 0x34, KickUser = 0x22,
                              SendPrivateMessage = 0x68, SendTypingState = 0x71, RequestCall = 0x72,
                              AnswerCall = 0x73, DeclineCall = 0x74, EndCall = 0x75,
                              OfferFile = 0x78, AcceptFile = 0xBC, RejectFile = 0x79,
                              CancelFile = 0x83, RequestProfile = 0x92, RequestLastOnline = 0xA0,
                              ContactListLoaded = 0xBA;
} // namespace ChatCmd
