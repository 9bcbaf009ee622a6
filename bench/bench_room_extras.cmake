# The room's shown posts with avatars and translation against kivora-localnet
# running in a thread of its own, shown in the room window.
target_link_libraries(${name} PRIVATE kivora_rooms_ui kivora_rooms kivora_display kivora_localnet Qt6::Widgets)
