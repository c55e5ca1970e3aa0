return { Text = function() return "Sprout demo, first release" end }
