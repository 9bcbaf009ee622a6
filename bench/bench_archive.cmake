target_link_libraries(${name} PRIVATE kivora_conversations)
