# Twenty conversation windows against twenty bare display views.
target_link_libraries(${name} PRIVATE kivora_conversations_ui kivora_display Qt6::Widgets)
