# Room voice through the local network in this process, with fake devices.
target_link_libraries(${name} PRIVATE kivora_localnet kivora_voice Qt6::Test)
