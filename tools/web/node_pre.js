// Node before 21 has no navigator, which SDL asks for gamepads and sound: a node program
// has neither, and says so through an empty one.
if (typeof navigator === 'undefined') globalThis.navigator = {};
