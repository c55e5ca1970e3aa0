return { Text = function() return "Sprout demo, patched by the hot-fix zip" end }
