-- Run by scripts/check-hosts with ardour7-lua (Ardour's headless Lua session tool),
-- after a line that sets SESSION_DIR. On Ardour's Dummy backend, whose inputs play
-- white noise: a session with a stereo track and a mono track with strict I/O (as
-- Ardour's window makes every new track), two seconds of that noise recorded on
-- both and saved as the snapshot "bare"; then Orvane inserted first on the stereo
-- track as VST3 and as LV2, and on the mono track as VST3, and the session saved as
-- "check". Ardour 7.0 to 7.3 narrows a plug-in on a mono track with strict I/O to
-- mono but hands it two channels.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Uniform White Noise")
assert (create_session (SESSION_DIR, "check", 48000), "cannot create the session")

local track = Session:new_audio_track (2, 2, nil, 1, "Programme", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local mono = Session:new_audio_track (1, 2, nil, 1, "Mono", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front ()
mono:set_strict_io (true)
recordOnAll ({ track, mono })
Session:save_state ("bare", false, false, false, false, false)

local vst3 = ARDOUR.LuaAPI.new_plugin (Session, "Orvane", ARDOUR.PluginType.VST3, "")
local lv2 = ARDOUR.LuaAPI.new_plugin (Session, "https://brimwell.audio/orvane", ARDOUR.PluginType.LV2, "")
assert (not vst3:isnil (), "Ardour does not find the VST3")
assert (not lv2:isnil (), "Ardour does not find the LV2")
assert (track:add_processor_by_index (vst3, 0, nil, true) == 0, "cannot insert the VST3")
assert (track:add_processor_by_index (lv2, 1, nil, true) == 0, "cannot insert the LV2")
local monoVst3 = ARDOUR.LuaAPI.new_plugin (Session, "Orvane", ARDOUR.PluginType.VST3, "")
assert (mono:add_processor_by_index (monoVst3, 0, nil, true) == 0, "cannot insert the VST3 on the mono track")
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session made")
