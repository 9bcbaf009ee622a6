# The room's shown posts with avatars and translation against kivora-localnet
# running in a thread of its own.
target_link_libraries(${name} PRIVATE kivora_rooms kivora_localnet Qt6::Gui)
