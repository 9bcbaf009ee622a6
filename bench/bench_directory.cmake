target_link_libraries(${name} PRIVATE kivora_rooms_ui kivora_rooms Qt6::Widgets)
