var line = document.createElement("p"); line.id = "fromFile"; line.textContent = "written by the script file"; document.getElementById("lines").appendChild(line);
