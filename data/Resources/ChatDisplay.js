// Events of the chat display page towards the program, reported on the
// console: "link," + address for a click on a link, "linkrightclick," + address
// for a right click (an empty address outside links). Links are never followed
// by the page itself, whatever their scheme. Smiley pictures show their title
// in a tooltip; files dropped onto the page are not opened.
(function () {
  function linkOf(node) {
    while (node && node !== document) {
      if (node.nodeType === 1 && node.tagName === "A")
        return node;
      node = node.parentNode;
    }
    return null;
  }

  function addressOf(link) {
    var href = link ? link.getAttribute("href") : null;
    return href === null ? "" : href.trim();
  }

  function followNothing(event) {
    var link = linkOf(event.target);
    if (!link)
      return null;
    event.preventDefault();
    event.stopPropagation();
    return link;
  }

  document.addEventListener("click", function (event) {
    var link = followNothing(event);
    if (link)
      console.log("link," + addressOf(link));
  }, true);

  document.addEventListener("auxclick", followNothing, true);

  document.addEventListener("contextmenu", function (event) {
    console.log("linkrightclick," + addressOf(linkOf(event.target)));
  }, true);

  document.addEventListener("dragover", function (event) { event.preventDefault(); }, true);
  document.addEventListener("drop", function (event) { event.preventDefault(); }, true);

  var tip = null;
  function isSmiley(node) {
    return node && node.nodeType === 1 && node.classList.contains("smile");
  }
  function placeTip(event) {
    tip.style.left = (event.pageX + 10) + "px";
    tip.style.top = (event.pageY - 5 - tip.offsetHeight) + "px";
  }
  document.addEventListener("mouseover", function (event) {
    if (!isSmiley(event.target))
      return;
    if (!tip) {
      tip = document.createElement("p");
      tip.className = "tooltip";
      document.body.appendChild(tip);
    }
    tip.textContent = event.target.getAttribute("title") || "";
    tip.style.display = "block";
    placeTip(event);
  });
  document.addEventListener("mousemove", function (event) {
    if (tip && tip.style.display === "block" && isSmiley(event.target))
      placeTip(event);
  });
  document.addEventListener("mouseout", function (event) {
    if (tip && isSmiley(event.target))
      tip.style.display = "none";
  });
})();
