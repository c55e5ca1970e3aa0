return { Text = function() return "Sprout demo, updated file by file" end }
