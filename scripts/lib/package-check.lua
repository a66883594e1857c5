-- Run by scripts/lib/package-check-root.sh with ardour7-lua in a clean root where only
-- the Debian package put Orvane: Ardour finds each plug-in through its own search
-- paths (/usr/lib/vst3, /usr/lib/lv2) and inserts it on a track.
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session ("/tmp/orvane-session", "check", 48000), "cannot create the session")
local track = Session:new_audio_track (2, 2, nil, 1, "Programme", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local plugins = {
    { "Orvane", ARDOUR.PluginType.VST3 }, { "Orvane Surround", ARDOUR.PluginType.VST3 },
    { "https://brimwell.audio/orvane", ARDOUR.PluginType.LV2 },
    { "https://brimwell.audio/orvane/surround-5.1", ARDOUR.PluginType.LV2 },
    { "https://brimwell.audio/orvane/surround-7.1", ARDOUR.PluginType.LV2 },
    { "https://brimwell.audio/orvane/surround-7.1.4", ARDOUR.PluginType.LV2 },
}
for i, p in ipairs (plugins) do
    local plugin = ARDOUR.LuaAPI.new_plugin (Session, p[1], p[2], "")
    if plugin:isnil () then
        print ("Ardour does not find " .. p[1])
    elseif track:add_processor_by_index (plugin, i - 1, nil, true) ~= 0 then
        print ("Ardour cannot insert " .. p[1])
    else
        print ("Ardour found and inserted " .. p[1])
    end
end
close_session ()
